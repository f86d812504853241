#pragma once

#include <QRgb>
#include <QTabBar>

// A bar of text-only tabs, all in one box of a style sheet, that measures and draws each
// text once. A bar measures all its tabs on every label change, resize and size hint, and
// draws every label on every paint; shaping a text with a colour emoji takes a good part
// of a millisecond, the emoji being decoded again each time. The sizes and the labels'
// pictures are kept for every bar of this kind.
class LabelTabBar : public QTabBar {
    Q_DISABLE_COPY_MOVE(LabelTabBar)
public:
    // `background` is the plain colour behind the bar, which its tabs' background (when the
    // pointer is not over them) lets through; the labels' pictures are made on it.
    explicit LabelTabBar(QRgb background);

    QRgb labelBackground() const { return _background; }
    // Whether no tab can be under the pointer or pressed: each shows its plain look.
    bool pointerAway() const;

protected:
    QSize tabSizeHint(int index) const override;
    void initStyleOption(QStyleOptionTab* option, int index) const override;

private:
    const QRgb _background;
};
