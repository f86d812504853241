#include "platform.h"

#include "core/constants.h"

#include <QFuture>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroProcess>

#include <memory>

namespace platform {

void setShellCommand(QProcess& process, const QString& program, const QStringList& arguments)
{
    // sh runs its fixed script; the program and its arguments arrive as the
    // positional parameters $0, $1, ... and are never parsed as shell text. A program
    // on disk takes over the shell's process, so that the PID reported is the program's;
    // a built-in (`command`) cannot be exec'd and runs in the shell.
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("case $(command -v \"$0\") in /*) exec \"$0\" \"$@\" ;; esac; \"$0\" \"$@\""),
                    program}
        + arguments);
}

QStringList commandLookup(const QString& name)
{
    return {QStringLiteral("command"), QStringLiteral("-v"), name};
}

NodeInstaller nodeInstaller()
{
    NodeInstaller installer;
    installer.source = QUrl(constants::kNodeInstallerUrl);
    installer.localPath = tempFolder() + QStringLiteral("/node_install.msi");
    installer.sha256 = constants::kNodeInstallerSha256;
    installer.unavailable = QStringLiteral("no silent Node.js installer on this system; "
                                           "install Node.js 22 with the system's package manager");
    return installer;
}

QCoro::Task<bool> canOpenLink(QUrl url)
{
    // xdg-mime names the desktop entry registered for the scheme, or nothing.
    QProcess query;
    const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"),
                                QStringLiteral("x-scheme-handler/") + url.scheme()};
    const bool started = co_await qCoro(query).start(QStringLiteral("xdg-mime"), arguments);
    if (!started)
        co_return false;
    const bool finished = co_await qCoro(query).waitForFinished(constants::kLinkQueryTimeout);
    if (!finished) {
        query.kill();
        query.waitForFinished();
        co_return false;
    }
    co_return (query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
               && !query.readAllStandardOutput().trimmed().isEmpty());
}

QCoro::Task<bool> openLink(QUrl url)
{
    // xdg-open fails at once when nothing can take the link ("no method available"),
    // and may wait for the application it starts: one still running after the wait has
    // handed the link over, and runs on by itself. No parent: deleting a running
    // QProcess would end it.
    auto* opener = new QProcess;
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            opener->deleteLater();
    });
    // Told by the end, a failed start or the wait, whichever comes first.
    const auto outcome = std::make_shared<QPromise<bool>>();
    const auto tell = [outcome](bool handedOver) {
        if (outcome->future().isFinished())
            return;
        outcome->addResult(handedOver);
        outcome->finish();
    };
    QObject::connect(opener, &QProcess::finished, opener, [tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            tell(false);
    });
    QTimer::singleShot(constants::kLinkHandOverWait, Qt::PreciseTimer, opener, [tell] { tell(true); });
    QFuture<bool> handedOver = outcome->future();
    outcome->start();
    opener->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    co_return co_await handedOver;
}

} // namespace platform
