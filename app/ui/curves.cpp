/*
 * Builds unstarted animation clocks and configured easing curves, made afresh on each call.
 */
#include "curves.h"

#include <QPointF>
#include <QVariantAnimation>

namespace curves {

QVariantAnimation* clock(QObject* parent, std::chrono::milliseconds duration, int loops)
{
    auto* animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    animation->setLoopCount(loops);
    return animation;
}

QEasingCurve easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The start (0, 0) is implied; the third point is where the curve ends.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve elasticOut(double period)
{
    QEasingCurve curve(QEasingCurve::OutElastic);
    // With amplitude 1 the phase shift is period / 4, so the curve starts at sin(-pi/2) + 1 = 0.
    curve.setAmplitude(1.0);
    curve.setPeriod(period);
    return curve;
}

} // namespace curves
