/*
 * Paints the tile in layers, back to front: the fill, a translucent wash of ink chosen by the
 * button's state, then either the focus ring or the border, never both.
 */
#include "tile_button.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TileButton::TileButton(const QColor& fill, const QColor& border, qreal radius, const QColor& ink, QWidget* parent)
    : QAbstractButton(parent), _fill(fill), _border(border), _radius(radius), _ink(ink)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void TileButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a one-pixel pen on the outermost pixels, so the border stays
    // sharp and unclipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius beyond half the side draws the tile as a circle.
    const qreal radius = std::min({_radius, box.width() / 2, box.height() / 2});
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, _fill);

    QColor ink = _ink;
    if (isDown())
        ink.setAlphaF(0.20f);
    else if (underMouse() || hasFocus())
        ink.setAlphaF(0.08f);
    else
        ink.setAlpha(0);
    p.fillPath(path, ink);

    if (hasFocus()) {
        // The focus ring: the ink colour in full, inside the outline.
        QPainterPath ring;
        // The two-pixel pen straddles its path, so insetting by 1 puts the ring's outer edge on
        // the outline; the radius shrinks equally to keep the corners concentric.
        const QRectF inner = box.adjusted(1, 1, -1, -1);
        ring.addRoundedRect(inner, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
        p.setPen(QPen(_ink, 2));
        p.drawPath(ring);
    } else if (_border.alpha() > 0) {
        p.setPen(QPen(_border, 1));
        p.drawPath(path);
    }
}
