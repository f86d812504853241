#pragma once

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
