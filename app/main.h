#pragma once

#include <QWidget>

// The entry points that the host program resolves in the app library: it registers
// the plug-ins first (the system's link launcher), then builds the UI. The app is
// handed the command-line arguments (UTF-8, without the program path) but uses none.
extern "C" Q_DECL_EXPORT void velmora_register_plugins();
extern "C" Q_DECL_EXPORT QWidget* velmora_app_main(int argc, const char* const* argv);
