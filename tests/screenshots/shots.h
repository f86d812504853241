#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Saves one look of a screen or dialog as <name>.png; the widget is shown and laid
// out first.
using ShotWriter = std::function<void(const QString& name, QWidget& widget)>;

// One function per area; each renders its screens in their main looks.
void renderSplashShots(const ShotWriter& write);
void renderLoginShots(const ShotWriter& write);
void renderDashboardTabsShots(const ShotWriter& write);
void renderDashboardShots(const ShotWriter& write);
// The update dialog's looks over `screen`, a dashboard; a dialog is drawn inside its
// screen, so the screen's picture holds it.
void renderUpdateShots(const ShotWriter& write, QWidget& screen);
