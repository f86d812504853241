/*
 * Draws a turning arc as a pure function of one looping clock value: each tick asks for a repaint,
 * and paintEvent() works out length and position afresh. The clock runs only between show and
 * hide, so a hidden indicator causes no repaints.
 */
#include "circular_progress.h"

#include "accessible.h"
#include "curves.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

// A progress bar without a value, busy: what a turning indicator says.
class CircularProgressInterface : public QAccessibleWidget {
public:
    explicit CircularProgressInterface(CircularProgress* progress)
        : QAccessibleWidget(progress, QAccessible::ProgressBar)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = true;
        return s;
    }
};

} // namespace

CircularProgress::CircularProgress(int diameter, const QColor& color, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), _color(color), _strokeWidth(strokeWidth),
      _turn(curves::clock(this, std::chrono::milliseconds(1333), -1))
{
    accessible::provide<CircularProgress, CircularProgressInterface>();
    setFixedSize(diameter, diameter);
    // Clicks pass to what lies beneath, such as a button that holds the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    connect(_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CircularProgress::showEvent(QShowEvent*)
{
    _turn->start();
}

void CircularProgress::hideEvent(QHideEvent*)
{
    _turn->stop();
}

void CircularProgress::paintEvent(QPaintEvent*)
{
    // Two turns per cycle while the arc grows and shrinks between 40 and 270 degrees.
    const double t = _turn->currentValue().toDouble();
    // At t = 0 the sweep is 155, at 0.25 it is 270, at 0.75 it is 40.
    const double sweep = 155.0 + 115.0 * std::sin(2 * std::numbers::pi * t);
    // Starts at twelve o'clock; t = 1 gives -630, the same angle as 90, so the loop closes without
    // a jump.
    const double start = 90.0 - 720.0 * t;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // The pen straddles its path, so half its width must stay inside the widget or the arc would
    // be cut off.
    const qreal inset = _strokeWidth / 2;
    // drawArc() counts in sixteenths of a degree, and a negative span runs clockwise: 270 degrees
    // become -4320.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), int(start * 16), int(-sweep * 16));
}
