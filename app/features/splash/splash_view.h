#pragma once

#include <QWidget>

class AdminSplashScreenState;
class BootProgressBar;
class PulsingDot;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class StatusPill;
class QPainter;
class QSizeF;

// The entrance animation values at one point t (0 to 1) of the 3 s clock.
struct SplashEntrance {
    double logoScale = 0;
    double logoOpacity = 0;
    double titleOpacity = 0;
    double statusOpacity = 0;

    static SplashEntrance at(double t);
};

// The two hexagon outlines behind the logo icon; the picture depends only on the size.
struct HexLogoPainter {
    static void paint(QPainter& painter, const QSizeF& size);
};

// What the boot screen draws: the logo tile, the title and the status block. It reads
// the boot's state and the entrance clock; its one control, "Try Again", shows only
// in the failure look.
class SplashView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashView)
public:
    explicit SplashView(QWidget* parent = nullptr);

    // The entrance clock, 0 to 1 over its 3 s.
    void setEntrance(double t);
    void display(const AdminSplashScreenState& state);

signals:
    void tryAgainClicked();

protected:
    // The logo tile is painted here, over its place in the layout, so that its
    // elastic overshoot is not clipped.
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTitleBlock();
    QWidget* buildStatusBlock();

    SplashEntrance _entrance;
    QWidget* _logoSlot;
    QGraphicsOpacityEffect* _titleEffect;
    QGraphicsOpacityEffect* _statusEffect;
    StatusPill* _pill;
    PulsingDot* _dot;
    QLabel* _errorIcon;
    QLabel* _statusLabel;
    BootProgressBar* _bar;
    QLabel* _percentLabel;
    QLabel* _failureDetail;
    QPushButton* _tryAgain;
};
