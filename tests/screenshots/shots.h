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
void renderUpdateShots(const ShotWriter& write);
