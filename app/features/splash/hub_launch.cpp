#include "hub_launch.h"

#include "splash_screen.h"

namespace hub_launch {

QString baseFolder(const QString& executablePath)
{
    return executablePath;
}

std::optional<EntryScript> findEntryScript(const QString&)
{
    return std::nullopt;
}

QCoro::Task<> start(EntryScript, QString, QPointer<AdminSplashScreenState>)
{
    co_return;
}

} // namespace hub_launch
