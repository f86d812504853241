/*
 * Finds the data folder from the executable's location, not the working directory; when neither
 * candidate exists, the path beside the executable is returned anyway.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>

namespace paths {

QString dataDir()
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {QStringLiteral("data"), QStringLiteral("../data")}) {
        if (exeDir.exists(candidate))
            return QDir::cleanPath(exeDir.filePath(candidate));
    }
    return exeDir.filePath(QStringLiteral("data"));
}

} // namespace paths
