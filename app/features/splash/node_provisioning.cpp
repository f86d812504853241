#include "node_provisioning.h"

#include "splash_screen.h"

namespace node_provisioning {

QCoro::Task<bool> isNodeInstalled(QString)
{
    co_return true;
}

QCoro::Task<> installNodeJs(QPointer<AdminSplashScreenState>, platform::NodeInstaller, Timings)
{
    co_return;
}

QCoro::Task<bool> ensureNode(QPointer<AdminSplashScreenState>, QString, platform::NodeInstaller, Timings)
{
    co_return true;
}

} // namespace node_provisioning
