#include "splash_screen.h"

#include "core/coro.h"
#include "services/api_service.h"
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
    connect(_view, &SplashView::tryAgainClicked, this, &AdminSplashScreen::_tryAgain);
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

void AdminSplashScreen::_tryAgain()
{
    if (!_state.bootFailed)
        return;
    // From the start, as a new boot screen would: the entrance is not played again.
    _state.setState([this] {
        _state.statusText = QStringLiteral("Starting system...");
        _state.bootFailed = false;
        _state.failureDetail.clear();
        _state.downloadProgress = -1.0;
    });
    coro::startDetached(_startBootSequence(), QStringLiteral("Boot"));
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
    const hub_boot::PollOutcome poll = co_await _pollForServer();
    if (!self)
        co_return;

    if (_state.serverReady) {
        _state.setStatus(QStringLiteral("Server ready ✓"));
        co_await coro::sleepAtLeast(_config.timings.readyHandOverDelay);
        if (self)
            _onServerReady();
        co_return;
    }
    _state.setState([&] {
        _state.bootFailed = true;
        _state.statusText = poll.failure;
        _state.failureDetail = poll.detail;
    });
}

QCoro::Task<> AdminSplashScreen::_startBackendServer()
{
    QPointer self(this);
    auto hub = co_await hub_boot::startBackendServer(&_state, _config);
    if (self)
        _hub = std::move(hub);
}

QCoro::Task<hub_boot::PollOutcome> AdminSplashScreen::_pollForServer()
{
    const QUrl healthUrl(_api.baseUrl() + QStringLiteral("/api/health"));
    hub_boot::PollOutcome outcome = co_await hub_boot::pollForServer(&_state, healthUrl, _config.timings, _hub);
    co_return outcome;
}
