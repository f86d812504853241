#pragma once

#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <QCoroTask>

#include <memory>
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

// What the console learns of a hub process it started, from its error stream and its end.
struct HubProcess {
    bool exited = false;
    // The last line it wrote on its error stream, as relayed.
    QString lastErrorLine;
    // A line on its error stream said that its port is taken.
    bool portInUse = false;
};

// Splits what a process writes on one stream into lines: each whole line once, without
// its line break; empty lines are dropped. A line longer than `maxLineChars` is cut to
// that, marked with an ellipsis, and the rest of it up to its break is dropped, so
// nothing is held without bound.
class LineSplitter {
public:
    explicit LineSplitter(qsizetype maxLineChars) : _maxLineChars(maxLineChars) {}

    // The lines that `bytes` completes. A character split across two reads is joined.
    QStringList take(const QByteArray& bytes);
    // The last line, when the stream ended without a break after it.
    QStringList finish();

private:
    void end(QStringList& lines);

    const qsizetype _maxLineChars;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _line;
    // The line being read was cut; what follows up to its break is dropped.
    bool _cut = false;
};

// Starts `node script` through the command shell in the script's working folder and
// relays its output to the debug console for as long as it runs, each line as one
// message. The process is never stopped by the console. Ends once it has started or
// failed to, waiting on the event loop, never in place. A failed start sets the status
// line while `state` lives, and gives none. Never raises.
QCoro::Task<std::shared_ptr<const HubProcess>> start(EntryScript script, QString nodeCommand,
                                                     QPointer<AdminSplashScreenState> state);

} // namespace hub_launch
