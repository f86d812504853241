/*
 * Runs the boot sequence behind the splash view. The first show starts the entrance clock and a
 * detached coroutine, which provides Node.js, launches the hub's script, polls the health address
 * and then either calls back or shows a failure. Progress travels through _state, whose changed
 * signal makes the view redraw itself. The screen may be destroyed while a coroutine is suspended,
 * so each one checks a QPointer after waiting, before it touches a member again.
 */
#include "splash_screen.h"

#include "core/coro.h"
#include "core/debug_console.h"
#include "hub_launch.h"
#include "node_provisioning.h"
#include "services/api_service.h"
#include "services/health_check.h"
#include "splash_view.h"
#include "ui/curves.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

AdminSplashScreen::AdminSplashScreen(ApiService& api, std::function<void()> onServerReady, QWidget* parent,
                                     BootConfig config)
    : QWidget(parent), _api(api), _onServerReady(std::move(onServerReady)), _config(std::move(config)),
      _controller(curves::clock(this, std::chrono::seconds(3))), _view(new SplashView(this))
{
    setObjectName(QStringLiteral("splashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);

    // One 3 s clock drives the whole entrance; it runs once and stops at 1.
    connect(_controller, &QVariantAnimation::valueChanged, _view,
            [this](const QVariant& t) { _view->setEntrance(t.toDouble()); });
    connect(&_state, &ScreenState::changed, this, &AdminSplashScreen::refresh);
    // Shows the initial state, for which no change signal comes.
    refresh();
}

AdminSplashScreen::~AdminSplashScreen() = default;

void AdminSplashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget is shown again after being hidden; the boot must not run twice.
    if (_started)
        return;
    _started = true;
    _controller->start();
    coro::startDetached(_startBootSequence(), QStringLiteral("Boot"));
}

void AdminSplashScreen::refresh()
{
    _view->display(_state);
}

QCoro::Task<> AdminSplashScreen::_startBootSequence()
{
    QPointer self(this);
    co_await coro::sleepAtLeast(_config.timings.bootStartDelay);
    if (!self)
        co_return;
    _state.setStatus(QStringLiteral("Starting backend server..."));

    co_await _startBackendServer();
    if (!self)
        co_return;
    // The launch step returns no result, so polling goes ahead even when Node.js or the script was
    // not found; a hub that is already running is still reached.
    co_await _pollForServer();
    if (!self)
        co_return;

    if (_state.serverReady) {
        _state.setStatus(QStringLiteral("Server ready ✓"));
        co_await coro::sleepAtLeast(_config.timings.readyHandOverDelay);
        // The callback comes last, and no member is touched after it.
        if (self)
            _onServerReady();
        co_return;
    }
    _state.setState([this] {
        _state.bootFailed = true;
        _state.statusText = QStringLiteral("Server not reachable — check connection");
    });
}

QCoro::Task<> AdminSplashScreen::_startBackendServer()
{
    // _state is a member, so this pointer turns null when the screen is destroyed and serves as
    // the life check here. The helpers use it to drop late status changes.
    QPointer<AdminSplashScreenState> state(&_state);
    const bool nodeReady =
        co_await node_provisioning::ensureNode(state, _config.nodeCommand, _config.installer, _config.timings);
    if (!state || !nodeReady)
        co_return;

    const auto script = hub_launch::findEntryScript(hub_launch::baseFolder(_config.executablePath));
    // A missing script does not fail the boot: the launch is skipped and the poll decides.
    if (!script) {
        debug_console::print(QStringLiteral("[BOOT] server_core/src/index.js not found on disk"));
        _state.setStatus(QStringLiteral("Connecting to hub..."));
        co_return;
    }
    _state.setStatus(QStringLiteral("Starting server..."));
    co_await hub_launch::start(*script, _config.nodeCommand, state);
}

QCoro::Task<> AdminSplashScreen::_pollForServer()
{
    QPointer self(this);
    const QUrl healthUrl(_api.baseUrl() + QStringLiteral("/api/health"));
    // Kept as a local because the loop condition is evaluated after the sleep, before the check on
    // self; reading _config there could touch a destroyed screen.
    const int attempts = _config.timings.healthAttempts;
    for (int n = 1; n <= attempts; ++n) {
        if (!self)
            co_return;
        _state.setStatus(QStringLiteral("Connecting to hub... (%1/%2)").arg(n).arg(attempts));
        const bool healthy = co_await health_check::isHealthy(
            healthUrl, {_config.timings.healthConnectTimeout, _config.timings.healthReplyTimeout});
        if (!self)
            co_return;
        if (healthy) {
            _state.serverReady = true;
            debug_console::print(QStringLiteral("[BOOT] Health check OK — server is running"));
            co_return;
        }
        // The pause follows the last failed attempt too, so 3 failed attempts take 3 pauses.
        co_await coro::sleepAtLeast(_config.timings.healthRetryDelay);
    }
    // Checked again because the loop may have ended straight after a sleep.
    if (self) {
        _state.setState([this] {
            _state.bootFailed = true;
            _state.statusText = QStringLiteral("Hub not reachable — check Node.js and network");
        });
    }
}
