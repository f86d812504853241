#include "splash_screen.h"

#include "core/curves.h"
#include "core/debug_console.h"
#include "core/wait.h"
#include "hub_launch.h"
#include "node_provisioning.h"
#include "services/api_service.h"
#include "services/http_reply.h"
#include "splash_view.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroNetworkReply>

namespace {

// One health check with its own client: healthy only for a 200 reply whose body is a
// JSON object with "status" equal to "ok". Any failure counts as not healthy.
QCoro::Task<bool> checkHealth(QUrl url, Timings timings)
{
    const http_reply::Client client = http_reply::newClient();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(timings.healthReplyTimeout.count()));
    QNetworkReply* reply = client->get(request);
    http_reply::limitConnectTime(*reply, timings.healthConnectTimeout);
    co_await qCoro(reply).waitForFinished();
    try {
        http_reply::requireHttpReply(*reply);
        const QJsonObject body = http_reply::parseObject(reply->readAll());
        co_return http_reply::status(*reply) == 200 && body.value(QStringLiteral("status")) == QStringLiteral("ok");
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace

void AdminSplashScreenState::setStatus(const QString& text, std::optional<double> progress)
{
    setState([&] {
        statusText = text;
        if (progress)
            downloadProgress = *progress;
    });
}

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
    refresh();
}

AdminSplashScreen::~AdminSplashScreen() = default;

void AdminSplashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    _controller->start();
    _startBootSequence();
}

void AdminSplashScreen::refresh()
{
    _view->display(_state);
}

QCoro::Task<> AdminSplashScreen::_startBootSequence()
{
    QPointer self(this);
    co_await waitFor(_config.timings.bootStartDelay);
    if (!self)
        co_return;
    _state.setStatus(QStringLiteral("Starting backend server..."));

    co_await _startBackendServer();
    if (!self)
        co_return;
    co_await _pollForServer();
    if (!self)
        co_return;

    if (_state.serverReady) {
        _state.setStatus(QStringLiteral("Server ready ✓"));
        co_await waitFor(_config.timings.readyHandOverDelay);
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
    QPointer<AdminSplashScreenState> state(&_state);
    const bool nodeReady = co_await node_provisioning::ensureNode(state, _config.nodeCommand, _config.installer,
                                                                  _config.timings);
    if (!state || !nodeReady)
        co_return;

    const auto script = hub_launch::findEntryScript(hub_launch::baseFolder(_config.executablePath));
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
    const int attempts = _config.timings.healthAttempts;
    for (int n = 1; n <= attempts; ++n) {
        if (!self)
            co_return;
        _state.setStatus(QStringLiteral("Connecting to hub... (%1/%2)").arg(n).arg(attempts));
        const bool healthy = co_await checkHealth(healthUrl, _config.timings);
        if (!self)
            co_return;
        if (healthy) {
            _state.serverReady = true;
            debug_console::print(QStringLiteral("[BOOT] Health check OK — server is running"));
            co_return;
        }
        co_await waitFor(_config.timings.healthRetryDelay);
    }
    if (self) {
        _state.setState([this] {
            _state.bootFailed = true;
            _state.statusText = QStringLiteral("Hub not reachable — check Node.js and network");
        });
    }
}
