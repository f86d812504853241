#include "circular_progress.h"

#include "curves.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

CircularProgress::CircularProgress(int diameter, const QColor& color, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), _color(color), _strokeWidth(strokeWidth), _turn(curves::clock(this, std::chrono::milliseconds(1333), -1))
{
    setFixedSize(diameter, diameter);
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
    const double sweep = 155.0 + 115.0 * std::sin(2 * std::numbers::pi * t);
    const double start = 90.0 - 720.0 * t;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const qreal inset = _strokeWidth / 2;
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), int(start * 16), int(-sweep * 16));
}
