#pragma once

#include <QEasingCurve>

#include <chrono>

class QObject;
class QVariantAnimation;

// Animation clocks and the easing curves of the console.
namespace curves {

// A clock that runs from 0 to 1 over `duration`, `loops` times (-1: until stopped).
// It is not started.
QVariantAnimation* clock(QObject* parent, std::chrono::milliseconds duration, int loops = 1);

// The cubic Bezier ease-in with control points (0.42, 0) and (1, 1).
QEasingCurve easeIn();
// Elastic out: overshoots 1 and settles; y(x) = 2^(-10x) sin((x - p/4) 2 pi / p) + 1.
QEasingCurve elasticOut(double period);

} // namespace curves
