#include "admin_shell.h"

#include "core/constants.h"
#include "core/failure_text.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

QWidget* AdminApp::build()
{
    QGuiApplication::setApplicationDisplayName(constants::kAppTitle);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    icons::loadFont();
    icons::loadEmojiFont();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app, AppTheme::darkTheme());
    return new AdminShell(constants::kHubBaseUrl);
}

AdminShell::AdminShell(const QString& hubBaseUrl, QWidget* parent, Timings timings)
    : QWidget(parent), _timings(timings), _api(hubBaseUrl, timings.hubSilenceLimit)
{
    setObjectName(QStringLiteral("adminShell"));
    // The main window takes it as its own.
    setMinimumSize(kMinimumSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&_state, &ScreenState::changed, this, &AdminShell::refresh);
    _api.setSessionRefusedHandler([this](const QString& message) { _onSessionRefused(message); });
    refresh();
}

AdminShell::~AdminShell()
{
    _api.setSessionRefusedHandler({});
}

void AdminShell::_onServerReady()
{
    if (auto* splash = qobject_cast<AdminSplashScreen*>(_screen.get()); splash && splash->startedHub())
        _hubStart = splash->config();
    _state.setState([this] { _state.showSplash = false; });
}

void AdminShell::_onLoginSuccess(const QString&)
{
    // The sign-in screen has already stored the token in _api.
    if (auto* login = qobject_cast<LoginScreen*>(_screen.get()))
        _username = login->username();
    _state.setState([this] { _state.isLoggedIn = true; });
}

void AdminShell::_onSessionRefused(const QString& message)
{
    if (!_state.isLoggedIn)
        return;
    _refusal = failureText(message);
    // At once: the dashboard's flows find it gone and send nothing more.
    _state.setState([this] { _state.isLoggedIn = false; });
    refresh();
}

void AdminShell::prepareDashboard()
{
    _preparedDashboard = std::make_unique<DashboardScreen>(_api, _timings, this, DashboardScreen::Start::Later);
    if (_hubStart)
        _preparedDashboard->offerHubStart(*_hubStart);
}

void AdminShell::refresh()
{
    const Screen wanted = _state.showSplash ? Screen::Splash : _state.isLoggedIn ? Screen::Dashboard : Screen::Login;
    if (wanted == _shown)
        return;

    // The screen is replaced in place: there is no way back to an earlier one. Each is
    // made inside the shell: moving a finished screen in would restyle all its widgets
    // under the application's style sheet once more.
    _screen.reset();
    switch (wanted) {
    case Screen::Splash:
        _screen = std::make_unique<AdminSplashScreen>(
            _api, [this] { _onServerReady(); }, this, BootConfig{_timings});
        break;
    case Screen::Login:
        _screen = std::make_unique<LoginScreen>(
            _api, [this](const QString& token) { _onLoginSuccess(token); }, this);
        if (_refusal)
            static_cast<LoginScreen*>(_screen.get())->showRefusedSession(_username, *std::exchange(_refusal, {}));
        // Once the sign-in screen is up; by then a sign-in may have ended.
        QTimer::singleShot(0, this, [this] {
            if (_shown == Screen::Login)
                prepareDashboard();
        });
        break;
    case Screen::Dashboard: {
        if (!_preparedDashboard)
            prepareDashboard();
        DashboardScreen* dashboard = _preparedDashboard.get();
        _screen = std::move(_preparedDashboard);
        dashboard->start();
        break;
    }
    case Screen::None: break;
    }
    _shown = wanted;
    layout()->addWidget(_screen.get());
    _screen->setFocus();
}
