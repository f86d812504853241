#include "hub_boot.h"

#include "core/coro.h"
#include "core/debug_console.h"
#include "core/shown_text.h"
#include "node_provisioning.h"
#include "services/health_check.h"

#include <QRegularExpression>

namespace hub_boot {

namespace {
constexpr qsizetype kErrorLineMaxLength = 200;
}

QCoro::Task<std::shared_ptr<const hub_launch::HubProcess>> startBackendServer(QPointer<AdminSplashScreenState> state,
                                                                              BootConfig config)
{
    const bool nodeReady =
        co_await node_provisioning::ensureNode(state, config.nodeCommand, config.installer, config.timings);
    if (!state || !nodeReady)
        co_return std::shared_ptr<const hub_launch::HubProcess>();

    const auto script = hub_launch::findEntryScript(hub_launch::baseFolder(config.executablePath));
    if (!script) {
        debug_console::print(QStringLiteral("[BOOT] server_core/src/index.js not found on disk"));
        state->setStatus(QStringLiteral("Connecting to hub..."));
        co_return std::shared_ptr<const hub_launch::HubProcess>();
    }
    state->setStatus(QStringLiteral("Starting server..."));
    std::shared_ptr<const hub_launch::HubProcess> hub = co_await hub_launch::start(*script, config.nodeCommand, state);
    co_return hub;
}

QCoro::Task<PollOutcome> pollForServer(QPointer<AdminSplashScreenState> state, QUrl healthUrl, Timings timings,
                                       std::shared_ptr<const hub_launch::HubProcess> hub)
{
    const int attempts = timings.healthAttempts;
    for (int n = 1; n <= attempts; ++n) {
        if (!state)
            co_return PollOutcome{};
        state->setStatus(QStringLiteral("Connecting to hub... (%1/%2)").arg(n).arg(attempts));
        const bool hubEndedBefore = hub && hub->exited;
        const bool healthy =
            co_await health_check::isHealthy(healthUrl, {timings.healthConnectTimeout, timings.healthReplyTimeout});
        if (!state)
            co_return PollOutcome{};
        if (healthy) {
            state->serverReady = true;
            debug_console::print(QStringLiteral("[BOOT] Health check OK — server is running"));
            co_return PollOutcome{true, {}, {}};
        }
        if (hubEndedBefore) {
            const QString detail = hub->portInUse ? QStringLiteral("Port %1 is already in use by another program")
                                                        .arg(healthUrl.port(constants::kHubPort))
                                                  : shownErrorLine(hub->lastErrorLine);
            co_return PollOutcome{false, QStringLiteral("The hub stopped before it answered"), detail};
        }
        co_await coro::sleepAtLeast(timings.healthRetryDelay);
    }
    state->setState([&] {
        state->bootFailed = true;
        state->statusText = QStringLiteral("Hub not reachable — check Node.js and network");
    });
    co_return PollOutcome{false, QStringLiteral("Server not reachable — check connection"), {}};
}

QString shownErrorLine(const QString& line)
{
    static const QRegularExpression bidiControls(QStringLiteral("[\u202A-\u202E\u2066-\u2069]"));
    return cutText(oneLine(QString(line).remove(bidiControls)).trimmed(), kErrorLineMaxLength);
}

} // namespace hub_boot
