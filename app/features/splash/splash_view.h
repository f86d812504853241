#pragma once

#include <QWidget>

class AdminSplashScreenState;

// What the boot screen draws: the logo tile, the title and the status block. It has
// no controls; it reads the boot's state and the entrance clock.
class SplashView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashView)
public:
    explicit SplashView(QWidget* parent = nullptr);

    // The entrance clock, 0 to 1 over its 3 s.
    void setEntrance(double t);
    void show(const AdminSplashScreenState& state);
};
