/*
 * Draws a filled input box around a frameless line edit, which holds the text and the focus. The
 * widget keeps no copy of either: painting asks the edit each time, so changes in the edit have to
 * schedule a repaint of the widget around it. The edit's position depends on the width and on
 * whether an icon is set, and is worked out again when either changes.
 */
#include "text_field.h"

#include "accessible.h"
#include "icons.h"
#include "palette.h"
#include "theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 56;
constexpr int kPadding = 12;
constexpr int kIconSize = 24;
} // namespace

TextField::TextField(const QString& label, QWidget* parent) : QWidget(parent), _label(label), _edit(new QLineEdit(this))
{
    accessible::provide<TextField, accessible::FocusedThroughProxy>();
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(_edit);
    setAccessibleName(label);
    _edit->setAccessibleName(label);
    _edit->setFrame(false);
    _edit->setFont(AppTheme::bodyLarge());
    // One bullet per letter when obscured, whatever the platform style prefers.
    _edit->setStyleSheet(QStringLiteral("background: transparent; color: %1; border: none; padding: 0; "
                                        "lineedit-password-character: 8226;")
                             .arg(palette::css(palette::bright)));
    // Focus lands on the edit, not on this widget, so the outline and label learn of it through
    // this filter.
    _edit->installEventFilter(this);
    connect(_edit, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
}

QString TextField::text() const
{
    return _edit->text();
}

void TextField::setText(const QString& text)
{
    _edit->setText(text);
}

void TextField::setLeadingIcon(const QString& iconName)
{
    _leadingIcon = iconName;
    placeEdit();
    update();
}

void TextField::setObscured(bool obscured)
{
    _edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

QSize TextField::sizeHint() const
{
    return {280, kHeight};
}

// With an icon the text starts at 12 + 24 + 12 = 48, without one at 12.
int TextField::textLeft() const
{
    return _leadingIcon.isEmpty() ? kPadding : kPadding + kIconSize + kPadding;
}

bool TextField::labelFloats() const
{
    return _edit->hasFocus() || !_edit->text().isEmpty();
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is passed on, so the edit still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void TextField::resizeEvent(QResizeEvent*)
{
    placeEdit();
}

void TextField::placeEdit()
{
    // The edit spans 24 to 48 of the 56-pixel height; the floating label ends at 6 + 16 = 22, just
    // above it.
    _edit->setGeometry(textLeft(), 24, width() - textLeft() - kPadding, 24);
}

void TextField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel pen is centred on the path, so without this 1-pixel inset half the outline would
    // be clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, QColor::fromRgba(palette::fieldFill));
    if (_edit->hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(palette::accent), 2));
        p.drawPath(path);
    }

    if (!_leadingIcon.isEmpty())
        icons::draw(p, QRectF(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize), _leadingIcon, kIconSize,
                    QColor::fromRgba(palette::muted));

    const bool floats = labelFloats();
    p.setFont(AppTheme::font(floats ? 12 : 16));
    p.setPen(QColor::fromRgba(palette::muted));
    // At rest the label is centred over the full height and shows through the edit's transparent
    // background.
    const QRectF labelRect = floats ? QRectF(textLeft(), 6, width() - textLeft() - kPadding, 16)
                                    : QRectF(textLeft(), 0, width() - textLeft() - kPadding, height());
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, _label);
}
