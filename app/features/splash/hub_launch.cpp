#include "hub_launch.h"

#include "boot_state.h"
#include "core/debug_console.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QSet>
#include <QStringDecoder>

#include <QCoroFuture>

#include <memory>

namespace hub_launch {

namespace {

// Writes each piece the process sends on one channel as one debug console message.
// The decoder keeps state, so a character split across two reads is joined.
void relay(QProcess* process, QProcess::ProcessChannel channel, QString prefix)
{
    const bool isOutput = channel == QProcess::StandardOutput;
    const auto signal = isOutput ? &QProcess::readyReadStandardOutput : &QProcess::readyReadStandardError;
    QObject::connect(process, signal, process,
                     [process, isOutput, prefix, decoder = QStringDecoder(QStringDecoder::Utf8)]() mutable {
                         const QByteArray bytes =
                             isOutput ? process->readAllStandardOutput() : process->readAllStandardError();
                         const QString text = decoder.decode(bytes);
                         if (!text.isEmpty())
                             debug_console::print(prefix + text);
                     });
}

} // namespace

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

QCoro::Task<> start(EntryScript script, QString nodeCommand, QPointer<AdminSplashScreenState> state)
{
    // No parent: the hub outlives the boot screen and the console, and deleting a
    // running QProcess would kill it. The object goes once the process has ended.
    auto* process = new QProcess;
    // The working folder changes, so a relative path would name another file.
    const QFileInfo file(script.path);
    platform::setShellCommand(*process, nodeCommand, {file.isRelative() ? file.absoluteFilePath() : script.path});
    process->setWorkingDirectory(script.workingFolder);

    // Connected before the start, so that no output and no exit comes before them.
    relay(process, QProcess::StandardError, QStringLiteral("[SERVER ERR] "));
    relay(process, QProcess::StandardOutput, QStringLiteral("[SERVER] "));
    QObject::connect(process, &QProcess::finished, process, [process, state](int code) {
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
    }
}

} // namespace hub_launch
