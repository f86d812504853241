#pragma once

#include <QWidget>

class QVariantAnimation;

// A thick bar filled to the download fraction, or a thin bar with a moving segment
// while no fraction is known. To assistive technology it is a progress bar whose
// value is the whole percentage, and busy while no fraction is known.
class BootProgressBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BootProgressBar)
public:
    explicit BootProgressBar(QWidget* parent = nullptr);

    // `progress` from 0 to 1, or below 0 while no fraction is known.
    void setProgress(double progress, bool failed);
    double progress() const { return _progress; }
    bool isDeterminate() const { return _progress >= 0.0; }
    // The whole percentage of a known fraction, to the nearest.
    static int percent(double progress);
    // The percentage as the screen writes it: "42%".
    static QString percentText(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* _sweep;
    double _progress = -1.0;
    bool _failed = false;
};
