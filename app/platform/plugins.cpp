/*
 * Runs plug-in registrations behind a guard, so one that throws costs a debug line and the start
 * goes on.
 */
#include "plugins.h"

#include "core/debug_console.h"
#include "core/failure_text.h"
#include "link_launcher.h"

#include <memory>

namespace plugins {

void registerPlugin(const QString& name, const std::function<void()>& registration)
{
    try {
        registration();
    } catch (...) {
        debug_console::print(QStringLiteral("`%1` threw an error: %2. The app may not function as expected until you "
                                            "remove this plugin from %3")
                                 .arg(name, errorText(std::current_exception()), kManifest));
    }
}

void registerProgramPlugins()
{
    // The launcher is created inside the callback, so an exception from its construction is caught
    // as well.
    registerPlugin(link_launcher::kPluginName,
                   [] { link_launcher::registerNative(std::make_shared<SystemLinkLauncher>()); });
}

} // namespace plugins
