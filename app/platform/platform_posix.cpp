#include "platform.h"

#include "core/constants.h"

#include <QProcess>

#include <QCoroProcess>

namespace platform {

void setShellCommand(QProcess& process, const QString& program, const QStringList& arguments)
{
    // sh runs its fixed script; the program and its arguments arrive as the
    // positional parameters $0, $1, ... and are never parsed as shell text.
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\""), program} + arguments);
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
    // xdg-open waits for the application it starts, so it runs on its own.
    co_return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace platform
