#pragma once

#include <QString>

#include <functional>

namespace plugins {

// The file that lists the program's plug-ins.
inline const QString kManifest = QStringLiteral("CMakeLists.txt");

// Runs one plug-in's registration. If it throws, one line on the debug console says
// so and start-up goes on without it.
void registerPlugin(const QString& name, const std::function<void()>& registration);

// Registers the program's own plug-ins: the system's link launcher.
void registerProgramPlugins();

} // namespace plugins
