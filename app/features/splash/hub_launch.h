#pragma once

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class AdminSplashScreenState;

// Finding the hub's entry script on disk and starting it under Node.js.
namespace hub_launch {

struct EntryScript {
    // As found: absolute, or relative to the current directory; where '/' is the only
    // separator, with every '\' read as '/'.
    QString path;
    // The folder that holds server_core, three levels above the script; relative
    // ("." or "..") for a relative path.
    QString workingFolder;
};

// The folder of the running executable, or the current directory when its path is unknown.
QString baseFolder(const QString& executablePath);

// The first existing candidate beside or above the base folder or the current
// directory; writes "[BOOT] Found server at: ..." when one exists.
std::optional<EntryScript> findEntryScript(const QString& baseFolder);

// Starts `node script` through the command shell in the script's working folder and
// relays its output to the debug console for as long as it runs. The process is never
// stopped by the console. Ends once it has started or failed to, waiting on the event
// loop, never in place. A failed start sets the status line while `state` lives.
// Never raises.
QCoro::Task<> start(EntryScript script, QString nodeCommand, QPointer<AdminSplashScreenState> state);

} // namespace hub_launch
