#pragma once

#include <QAbstractButton>
#include <QColor>

// A button drawn as a rounded tile (fill, border, corner radius) whose content is a
// layout of child widgets; the whole tile takes the click. While it is hovered or
// focused the ink colour lies over it lightly, while pressed more strongly; the
// keyboard focus also rings it in the ink colour.
class TileButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileButton)
public:
    TileButton(const QColor& fill, const QColor& border, qreal radius, const QColor& ink, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    QColor _border;
    qreal _radius;
    QColor _ink;
};
