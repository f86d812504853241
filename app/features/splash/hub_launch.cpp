#include "hub_launch.h"

#include "boot_state.h"
#include "core/constants.h"
#include "core/debug_console.h"
#include "core/shown_text.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QSet>

#include <QCoroFuture>

#include <algorithm>
#include <memory>

namespace hub_launch {

namespace {

// Each line the process writes on one channel goes to the debug console as one message
// after `prefix`; a debug line holds at most kDebugLineMaxChars, prefix included.
void relay(QProcess* process, QProcess::ProcessChannel channel, const QString& prefix,
           const std::shared_ptr<HubProcess>& hub)
{
    const bool isError = channel == QProcess::StandardError;
    const auto signal = isError ? &QProcess::readyReadStandardError : &QProcess::readyReadStandardOutput;
    auto splitter = std::make_shared<LineSplitter>(constants::kDebugLineMaxChars - prefix.size());
    const auto print = [prefix, isError, hub](const QStringList& lines) {
        for (const QString& line : lines) {
            debug_console::print(prefix + line);
            if (!isError)
                continue;
            hub->lastErrorLine = line;
            if (line.contains(QLatin1String("EADDRINUSE")) || line.contains(QLatin1String("already in use")))
                hub->portInUse = true;
        }
    };
    QObject::connect(process, signal, process, [process, isError, splitter, print] {
        print(splitter->take(isError ? process->readAllStandardError() : process->readAllStandardOutput()));
    });
    // The last line may have no break after it.
    QObject::connect(process, &QProcess::finished, process, [process, isError, splitter, print] {
        print(splitter->take(isError ? process->readAllStandardError() : process->readAllStandardOutput()));
        print(splitter->finish());
    });
}

} // namespace

QStringList LineSplitter::take(const QByteArray& bytes)
{
    const QString text = _decoder.decode(bytes);
    QStringList lines;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype lineBreak = text.indexOf(u'\n', from);
        const qsizetype to = lineBreak < 0 ? text.size() : lineBreak;
        if (!_cut) {
            // One character past the limit tells that the line is too long.
            _line += QStringView(text).sliced(from, std::min(to - from, _maxLineChars + 1 - _line.size()));
            if (_line.size() > _maxLineChars) {
                lines << cutText(std::exchange(_line, QString()), _maxLineChars);
                _cut = true;
            }
        }
        if (lineBreak < 0)
            break;
        end(lines);
        from = lineBreak + 1;
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    end(lines);
    return lines;
}

void LineSplitter::end(QStringList& lines)
{
    QString line = std::exchange(_line, QString());
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (!_cut && !line.trimmed().isEmpty())
        lines << line;
    _cut = false;
}

QString baseFolder(const QString& executablePath)
{
    return executablePath.isEmpty() ? QDir::currentPath() : QFileInfo(executablePath).absolutePath();
}

std::optional<EntryScript> findEntryScript(const QString& baseFolder)
{
    QDir up(baseFolder);
    const QString parentFolder = up.cdUp() ? up.path() : baseFolder;
    const QString backslashed = QStringLiteral("server_core\\src\\index.js");
    const QString slashed = QStringLiteral("server_core/src/index.js");
    const QStringList candidates{
        baseFolder + u'\\' + backslashed,
        baseFolder + u'/' + slashed,
        parentFolder + u'\\' + backslashed,
        parentFolder + u'/' + slashed,
        backslashed,
        slashed,
        QStringLiteral("..\\") + backslashed,
        QStringLiteral("../") + slashed,
    };
    // Where '\' is no separator it is read as one, so that the file tested is the one meant.
    const bool slashOnly = QDir::separator() == u'/';
    QSet<QString> seen;
    for (const QString& candidate : candidates) {
        const QString key = QString(candidate).replace(u'\\', u'/');
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString path = slashOnly ? key : candidate;
        if (!QFileInfo(path).isFile())
            continue;
        debug_console::print(QStringLiteral("[BOOT] Found server at: ") + path);
        // Three levels up, by text: relative candidates give "." or "..".
        return EntryScript{path, QDir::cleanPath(path + QStringLiteral("/../../.."))};
    }
    return std::nullopt;
}

QCoro::Task<std::shared_ptr<const HubProcess>> start(EntryScript script, QString nodeCommand,
                                                     QPointer<AdminSplashScreenState> state)
{
    // No parent: the hub outlives the boot screen and the console, and deleting a
    // running QProcess would kill it. The object goes once the process has ended.
    auto* process = new QProcess;
    // The working folder changes, so a relative path would name another file.
    const QFileInfo file(script.path);
    platform::setShellCommand(*process, nodeCommand, {file.isRelative() ? file.absoluteFilePath() : script.path});
    process->setWorkingDirectory(script.workingFolder);

    // Connected before the start, so that no output and no exit comes before them.
    auto hub = std::make_shared<HubProcess>();
    relay(process, QProcess::StandardError, QStringLiteral("[SERVER ERR] "), hub);
    relay(process, QProcess::StandardOutput, QStringLiteral("[SERVER] "), hub);
    QObject::connect(process, &QProcess::finished, process, [process, state, hub](int code) {
        hub->exited = true;
        if (code != 0 && state)
            debug_console::print(QStringLiteral("[BOOT] Server exited with code %1").arg(code));
        process->deleteLater();
    });
    // The start is told on the event loop (on Unix once the program runs), not waited
    // for in place: the window goes on drawing meanwhile.
    auto told = std::make_shared<QPromise<bool>>();
    const auto tell = [told](bool started) {
        if (told->future().isFinished())
            return;
        told->addResult(started);
        told->finish();
    };
    QObject::connect(process, &QProcess::started, process, [process, tell] {
        debug_console::print(QStringLiteral("[BOOT] Node.js process started PID=%1").arg(process->processId()));
        tell(true);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            tell(false);
    });
    QFuture<bool> started = told->future();
    told->start();
    process->start();
    if (!co_await started) {
        // A failed start neither runs the process nor reports a finish.
        debug_console::print(QStringLiteral("[BOOT] Failed to start Node.js: ") + process->errorString());
        process->deleteLater();
        if (state)
            state->setStatus(QStringLiteral("Server launch failed"));
        co_return std::shared_ptr<const HubProcess>();
    }
    co_return hub;
}

} // namespace hub_launch
