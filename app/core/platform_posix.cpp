#include "platform.h"

#include <QProcess>

namespace platform {

void setShellCommand(QProcess& process, const QString& program, const QStringList& arguments)
{
    // sh runs its fixed script; the program and its arguments arrive as the
    // positional parameters $0, $1, ... and are never parsed as shell text.
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\""), program} + arguments);
}

} // namespace platform
