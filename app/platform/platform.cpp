/*
 * Holds the platform functions that need no system-specific code.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace platform {

QString executablePath()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

QString tempFolder()
{
    return QDir::tempPath();
}

void exitProcess(int code)
{
    // _Exit does not promise to flush C streams, so buffered output is written first.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace platform
