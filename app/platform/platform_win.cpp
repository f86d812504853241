#include "platform.h"

#include "core/constants.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>

// windows.h first, in a block of its own: the Windows headers after it need its
// declarations, and a sorted block would put them ahead of it.
#include <windows.h>

#include <shlwapi.h>

namespace platform {

namespace {

// Quotes one argument the way CommandLineToArgvW reads it back.
QString quoteArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

// cmd.exe reads the command line before the program does: every character that it
// treats specially is escaped with ^ so that it reaches the program literally.
QString escapeForCmd(const QString& text)
{
    static const QString special = QStringLiteral("()%!^\"<>&|");
    QString escaped;
    for (const QChar c : text) {
        if (special.contains(c))
            escaped += u'^';
        escaped += c;
    }
    return escaped;
}

} // namespace

void setShellCommand(QProcess& process, const QString& program, const QStringList& arguments)
{
    QString command = escapeForCmd(quoteArgument(program));
    for (const QString& argument : arguments)
        command += u' ' + escapeForCmd(quoteArgument(argument));
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(QStringLiteral("/d /c ") + command);
}

QStringList commandLookup(const QString& name)
{
    return {QStringLiteral("where"), name};
}

NodeInstaller nodeInstaller()
{
    NodeInstaller installer;
    installer.source = QUrl(constants::kNodeInstallerUrl);
    installer.localPath = QDir::toNativeSeparators(tempFolder()) + QStringLiteral("\\node_install.msi");
    installer.sha256 = constants::kNodeInstallerSha256;
    installer.program = QStringLiteral("msiexec");
    installer.arguments = {QStringLiteral("/i"), installer.localPath, QStringLiteral("/quiet"),
                           QStringLiteral("/norestart")};
    return installer;
}

QCoro::Task<bool> canOpenLink(QUrl url)
{
    // The command registered for the scheme's "open" verb, as the shell looks it up.
    // Without an output buffer the call only reports the size it would need.
    const std::wstring scheme = url.scheme().toStdWString();
    DWORD size = 0;
    const HRESULT result =
        AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_COMMAND, scheme.c_str(), L"open", nullptr, &size);
    co_return (result == S_FALSE && size > 0);
}

QCoro::Task<bool> openLink(QUrl url)
{
    // Qt hands the URL to ShellExecute, which starts the registered application.
    co_return QDesktopServices::openUrl(url);
}

} // namespace platform
