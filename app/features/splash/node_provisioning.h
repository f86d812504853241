#pragma once

#include "core/constants.h"
#include "platform/platform.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

class AdminSplashScreenState;

// Making sure a Node.js runtime is there before the hub is started. Status changes
// go to the boot screen's state while it exists and are dropped after.
namespace node_provisioning {

// Whether the system command shell finds `command`; false when the test cannot run.
QCoro::Task<bool> isNodeInstalled(QString command);

// What an installer's exit code means: the debug line and the status text.
struct InstallerOutcome {
    QString line;
    QString status;
};
InstallerOutcome installerOutcome(int exitCode);

// Downloads the installer, checks its size and digest, runs it silently and waits
// afterwards; reports only through the state and the debug console. Never raises.
QCoro::Task<> installNodeJs(QPointer<AdminSplashScreenState> state, platform::NodeInstaller installer, Timings timings);

// The Node.js stage of the launch: presence test, and when it fails the installer
// and a second test. True when the launch may go on.
QCoro::Task<bool> ensureNode(QPointer<AdminSplashScreenState> state, QString command, platform::NodeInstaller installer,
                             Timings timings);

} // namespace node_provisioning
