#pragma once

#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>

// Saves one look of a screen or dialog as <name>.png; the widget is shown and laid
// out first.
using ShotWriter = std::function<void(const QString& name, QWidget& widget)>;

// A dialog laid over its screen's window as the screen shows it: the screen's picture
// with the dialog's on top.
class OverScreen : public QWidget {
public:
    OverScreen(QWidget& screen, QWidget& dialog) : _screen(screen), _dialog(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, _screen.grab());
        painter.drawPixmap(0, 0, _dialog.grab());
    }

private:
    QWidget& _screen;
    QWidget& _dialog;
};

// One function per area; each renders its screens in their main looks.
void renderSplashShots(const ShotWriter& write);
void renderLoginShots(const ShotWriter& write);
void renderDashboardTabsShots(const ShotWriter& write);
void renderDashboardShots(const ShotWriter& write);
void renderUpdateShots(const ShotWriter& write);
