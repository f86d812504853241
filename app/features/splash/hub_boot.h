#pragma once

#include "boot_state.h"
#include "hub_launch.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

// The launch and the health poll of the boot, told through a boot state's status line
// while that state lives. The boot screen runs them once per boot; the dashboard runs
// them again to start a hub that has gone.
namespace hub_boot {

// The Node.js stage, then the hub's entry script found and started. The process
// started, or none when Node.js is missing, no script was found or the start failed.
QCoro::Task<std::shared_ptr<const hub_launch::HubProcess>> startBackendServer(QPointer<AdminSplashScreenState> state,
                                                                              BootConfig config);

struct PollOutcome {
    bool ready = false;
    // Why a poll that gave up did: its status line, and the line under it, or none.
    QString failure;
    QString detail;
};

// Up to timings.healthAttempts health checks of `healthUrl`, timings.healthRetryDelay
// apart, each counted in the status line. When `hub` (the process this boot started)
// has ended before an attempt and that attempt fails too, the poll gives up at once
// with the hub's own reason: another hub may still answer in its place before that.
// Ends early, with nothing ready, once `state` is gone.
QCoro::Task<PollOutcome> pollForServer(QPointer<AdminSplashScreenState> state, QUrl healthUrl, Timings timings,
                                       std::shared_ptr<const hub_launch::HubProcess> hub);

// The hub's last error line as the boot shows it: one line of plain text, no bidi
// controls, at most 200 characters.
QString shownErrorLine(const QString& line);

} // namespace hub_boot
