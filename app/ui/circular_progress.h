#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator: an arc that turns while it is shown.
class CircularProgress : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircularProgress)
public:
    CircularProgress(int diameter, const QColor& color, qreal strokeWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor _color;
    qreal _strokeWidth;
    QVariantAnimation* _turn;
};
