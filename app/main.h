#pragma once

#include <QWidget>

// The entry points that the host program resolves in the app library: it registers
// the plug-ins first (the system's link launcher), then builds the UI.
extern "C" Q_DECL_EXPORT void velmora_register_plugins();
extern "C" Q_DECL_EXPORT QWidget* velmora_app_main();
