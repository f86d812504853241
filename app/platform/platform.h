#pragma once

#include "core/constants.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

class QProcess;

// Operating-system facts behind one interface; platform_win.cpp and
// platform_posix.cpp implement the parts that differ.
namespace platform {

// Prepares `process` to run `program` with `arguments` through the system command
// shell. The arguments cross the shell as data, never as command text.
void setShellCommand(QProcess& process, const QString& program, const QStringList& arguments);

// The shell command that succeeds exactly when `name` is a command it can find
// ("where name" on Windows, "command -v name" elsewhere), as program and arguments.
QStringList commandLookup(const QString& name);

// The one Node.js installer the console may run: where it comes from, where it is
// saved, the digest it must have, and the silent-install command.
struct NodeInstaller {
    QUrl source;
    QString localPath;
    // SHA-256 of the official file, in hexadecimal.
    QByteArray sha256;
    // A download that grows past this is abandoned.
    qint64 maxSize = constants::kNodeInstallerMaxBytes;
    QString program;
    QStringList arguments;
    // Set where the system has no silent installer: what the user should do instead.
    QString unavailable;
};

NodeInstaller nodeInstaller();

// Fully resolved path of the running executable; empty when it cannot be told.
QString executablePath();

QString tempFolder();

// Whether the system has an application for links of the URL's scheme.
QCoro::Task<bool> canOpenLink(QUrl url);
// Hands the URL to that application, outside the console; true once handed over.
QCoro::Task<bool> openLink(QUrl url);

// Ends the process at once, without clean-up.
[[noreturn]] void exitProcess(int code);

} // namespace platform
