/*
 * Forwards the host's two calls to plug-in registration and UI building.
 */
#include "main.h"

#include "platform/plugins.h"
#include "shell/admin_shell.h"

void velmora_register_plugins()
{
    plugins::registerProgramPlugins();
}

QWidget* velmora_app_main(int, const char* const*)
{
    return AdminApp::build();
}
