/*
 * Draws the boot progress and reports it to assistive technology. setProgress is the one place
 * that changes the fraction and the failure flag: it sets the height, runs or stops the sweep
 * clock, asks for a repaint and sends accessibility events. A negative fraction means none is
 * known, and both the painting and the accessible interface branch on that through isDeterminate.
 * The interface keeps no values of its own but reads them from the bar on each query.
 */
#include "boot_progress_bar.h"

#include "ui/accessible.h"
#include "ui/curves.h"
#include "ui/palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

// Without a known fraction the range is empty, as a busy progress bar's is.
int valueOf(const BootProgressBar& bar)
{
    return bar.isDeterminate() ? BootProgressBar::percent(bar.progress()) : 0;
}

class BootProgressInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BootProgressInterface(BootProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast comes before the conversion to void*, because the value interface is a second
        // base class whose address differs from that of the object.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return bar()->isDeterminate() ? BootProgressBar::percentText(bar()->progress()) : QString();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = !bar()->isDeterminate();
        return s;
    }

    QVariant currentValue() const override { return valueOf(*bar()); }
    // Ignored: the value follows the boot and cannot be set from outside.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return bar()->isDeterminate() ? 100 : 0; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    BootProgressBar* bar() const { return static_cast<BootProgressBar*>(widget()); }
};

} // namespace

BootProgressBar::BootProgressBar(QWidget* parent)
    : QWidget(parent), _sweep(curves::clock(this, std::chrono::milliseconds(1500), -1))
{
    accessible::provide<BootProgressBar, BootProgressInterface>();
    setObjectName(QStringLiteral("bootProgress"));
    setAccessibleName(QStringLiteral("Boot progress"));
    connect(_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The fraction is already -1 here, so this sets the thin height and starts the sweep without
    // sending an accessibility event.
    setProgress(-1.0, false);
}

int BootProgressBar::percent(double progress)
{
    // Clamped before rounding: 0.426 gives 43, and 1.2 gives 100.
    return qRound(qBound(0.0, progress, 1.0) * 100);
}

QString BootProgressBar::percentText(double progress)
{
    return QString::number(percent(progress)) + u'%';
}

void BootProgressBar::setProgress(double progress, bool failed)
{
    // Both are read before the fields change, to be compared with the new values below.
    const bool wasDeterminate = isDeterminate();
    const int oldValue = valueOf(*this);
    _progress = progress;
    _failed = failed;
    setFixedHeight(isDeterminate() ? 8 : 3);
    if (isDeterminate())
        _sweep->stop();
    else if (_sweep->state() != QAbstractAnimation::Running)
        _sweep->start();
    // A stopped sweep no longer triggers repaints, so a new fraction or failure colour needs its
    // own.
    update();

    if (wasDeterminate != isDeterminate()) {
        QAccessible::State changed;
        // Marks busy as the state that changed, not as its new value; that is read from state().
        changed.busy = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Compared as whole percentages, so going from 0.421 to 0.424 announces nothing.
    if (oldValue != valueOf(*this)) {
        QAccessibleValueChangeEvent event(this, valueOf(*this));
        QAccessible::updateAccessibility(&event);
    }
}

void BootProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    painter.setBrush(palette::withOpacity(palette::bright, 0.05));
    painter.drawRoundedRect(track, 4, 4);

    QRectF fill = track;
    if (isDeterminate()) {
        fill.setWidth(track.width() * qBound(0.0, _progress, 1.0));
    } else {
        // A segment of 40 % of the track runs from beyond the left edge to beyond the right.
        const double t = _sweep->currentValue().toDouble();
        const double segment = 0.4 * track.width();
        // On a track 100 wide the segment is 40: its left edge is at -40 for t = 0, at 30 for t =
        // 0.5 and at 100 for t = 1. The intersection cuts off what lies outside the track.
        fill = QRectF(-segment + t * (track.width() + segment), 0, segment, track.height()).intersected(track);
    }
    painter.setBrush(QColor::fromRgba(_failed ? palette::danger : palette::accent));
    painter.drawRoundedRect(fill, 4, 4);
}
