/*
 * Checks a painter's combined transform, device pixel ratio included, by exact comparison.
 */
#include "painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace painting {

bool mapsToWholePixels(const QPainter& painter)
{
    const QTransform transform = painter.deviceTransform();
    const qreal ratio = painter.device()->devicePixelRatio();
    // Up to TxScale there is no rotation or shear; a ratio of 1.5 or an offset of 10.5 fails.
    return transform.type() <= QTransform::TxScale && transform.m11() == ratio && transform.m22() == ratio
           && ratio == std::floor(ratio) && transform.dx() == std::floor(transform.dx())
           && transform.dy() == std::floor(transform.dy());
}

} // namespace painting
