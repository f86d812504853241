#include "find_bar.h"

#include "accessible.h"
#include "card_delegate.h"
#include "icons.h"
#include "palette.h"
#include "text_field.h"
#include "theme.h"

#include "core/constants.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(const QString& name, QWidget* parent)
    : QWidget(parent), _field(new TextField(QStringLiteral("Find in list"), this)),
      _count(AppTheme::label(QString(), AppTheme::bodyMedium(), QColor::fromRgba(palette::muted), this)),
      _close(new QToolButton(this))
{
    accessible::provide<FindBar, accessible::FocusedThroughProxy>();
    setObjectName(name + QStringLiteral("FindBar"));
    // A stop of its own in the Tab order (below), said as its field is.
    setAccessibleName(QStringLiteral("Find in list"));
    _field->setObjectName(name + QStringLiteral("Find"));
    _field->setLeadingIcon(QStringLiteral("search"));
    _field->edit()->installEventFilter(this);
    // A longer text would only make each keystroke's find slower; a paste is cut to it.
    _field->edit()->setMaxLength(int(constants::kFindTextMaxLength));
    // A label's text is its accessible name, and a change of it is announced.
    _count->setObjectName(name + QStringLiteral("FindCount"));
    auto* layout = new QHBoxLayout(this);
    // In line with the cards of the list below.
    layout->setContentsMargins(CardDelegate::kMargin, 8, CardDelegate::kMargin, CardDelegate::kGap);
    layout->setSpacing(12);
    layout->addWidget(_field, 1);
    layout->addWidget(_count);
    _close->setObjectName(name + QStringLiteral("FindClose"));
    _close->setAccessibleName(QStringLiteral("Close find"));
    _close->setToolTip(QStringLiteral("Close find"));
    _close->setIcon(icons::icon(QStringLiteral("close"), 20, QColor::fromRgba(palette::muted),
                                palette::withOpacity(palette::muted, 0.4)));
    _close->setIconSize(QSize(20, 20));
    _close->setFixedSize(36, 36);
    _close->setFocusPolicy(Qt::StrongFocus);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setStyleSheet(AppTheme::roundIconButtonStyle(18));
    connect(_close, &QToolButton::clicked, this, &FindBar::dismiss);
    layout->addWidget(_close);
    // It hands the focus to the field.
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(_field);
    hide();

    _pending.setSingleShot(true);
    _pending.setInterval(0);
    connect(_field->edit(), &QLineEdit::textChanged, &_pending, qOverload<>(&QTimer::start));
    connect(&_pending, &QTimer::timeout, this, [this] { emit textChanged(_field->text()); });
}

void FindBar::open()
{
    _open = true;
    setVisible(_listShown);
    _field->edit()->setFocus(Qt::ShortcutFocusReason);
    _field->edit()->selectAll();
}

void FindBar::dismiss()
{
    _field->setText(QString());
    _pending.stop();
    _open = false;
    hide();
    emit closed();
}

void FindBar::setListShown(bool shown)
{
    _listShown = shown;
    setVisible(_open && shown);
}

void FindBar::setCount(int shown, int total)
{
    const QString count = QStringLiteral("%1 of %2").arg(shown).arg(total);
    _count->setText(count);
    // Said with the field too, where the reader's focus is while typing.
    _field->edit()->setAccessibleDescription(count);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    const bool key = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (watched != _field->edit() || !key)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Down && press->modifiers() == Qt::NoModifier && event->type() == QEvent::KeyPress) {
        // The find's last keystrokes first, so that the rows are those of the whole text.
        if (_pending.isActive()) {
            _pending.stop();
            emit textChanged(_field->text());
        }
        emit resultsWanted();
        return true;
    }
    if (press->key() != Qt::Key_Escape)
        return QWidget::eventFilter(watched, event);
    // Taken here, ahead of any shortcut of the window's for Escape.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        dismiss();
    return true;
}
