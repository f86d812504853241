/*
 * Queues notices and shows them one after another, driven by a single-shot timer. A post is
 * displayed at once if the timer is idle; otherwise it waits, and each timeout hides the current
 * notice and takes the next. The running timer, not visibility, marks the toast as busy.
 */
#include "toast.h"

#include "palette.h"
#include "theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int kMaxWidth = 560;
constexpr int kBottomMargin = 24;

} // namespace

Toast::Toast(std::chrono::milliseconds duration, QWidget* parent)
    : QFrame(parent), _label(AppTheme::label(QString(), AppTheme::bodyMedium(), QColor::fromRgba(palette::bright)))
{
    setObjectName(QStringLiteral("toast"));
    // A notice never takes a click from what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    _label->setObjectName(QStringLiteral("toastMessage"));
    _label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_label);
    hide();

    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(duration);
    connect(&_timer, &QTimer::timeout, this, [this] {
        hide();
        showNext();
    });
    // The parent must not be null; its resizes are watched to keep the toast in position.
    parent->installEventFilter(this);
}

void Toast::post(const QString& message, bool isError)
{
    _waiting.append({message, isError});
    if (!_timer.isActive())
        showNext();
}

QString Toast::message() const
{
    // The label keeps its text after hiding, so visibility decides.
    return isVisible() ? _label->text() : QString();
}

void Toast::showNext()
{
    if (_waiting.isEmpty())
        return;
    const Notice notice = _waiting.takeFirst();
    _isError = notice.isError;
    _label->setText(notice.message);
    setStyleSheet(QStringLiteral("QFrame#toast { background: %1; border-radius: 8px; }")
                      .arg(palette::css(notice.isError ? palette::danger : palette::success)));
    setAccessibleName(notice.message);
    place();
    show();
    raise();
    // Started before the signal, so a slot that posts again only queues its notice.
    _timer.start();
    QAccessibleEvent announcement(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
    emit shown(notice.message, notice.isError);
}

void Toast::place()
{
    const QWidget* area = parentWidget();
    const QMargins margins = layout()->contentsMargins();
    const int natural = _label->fontMetrics().horizontalAdvance(_label->text()) + margins.left() + margins.right() + 2;
    // In a parent 400 wide the cap is 400 - 48 = 352; below 48 it would go negative, hence the
    // zero. The width is fixed first because the wrapped text's height, and so the final position,
    // depends on it.
    setFixedWidth(std::max(0, std::min({natural, kMaxWidth, area->width() - 2 * kBottomMargin})));
    adjustSize();
    move((area->width() - this->width()) / 2, area->height() - height() - kBottomMargin);
}

bool Toast::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden toast can skip this, since showNext() places it before showing.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}
