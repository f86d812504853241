#pragma once

#include "core/screen_state.h"
#include "features/splash/boot_state.h"
#include "services/api_service.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

class DashboardScreen;

// The application root: title, theme and locale for the whole UI, and the shell.
class AdminApp {
public:
    static QWidget* build();
};

class AdminShellState : public ScreenState {
    Q_OBJECT
public:
    using ScreenState::ScreenState;

    bool showSplash = true;
    bool isLoggedIn = false;
};

// Chooses the one screen shown: boot, then sign-in, then the dashboard. The flow
// only goes forward, and every screen gets the shell's one ApiService.
class AdminShell : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdminShell)
public:
    // The smallest window that shows every screen and dialog whole, header texts of the
    // hub's at their longest included; it fits a 1366 x 768 screen with a task bar.
    static constexpr QSize kMinimumSize{920, 680};

    // `timings` are the real ones unless a test hands in its own.
    explicit AdminShell(const QString& hubBaseUrl, QWidget* parent = nullptr, Timings timings = {});
    ~AdminShell() override;

    ApiService& api() { return _api; }
    const AdminShellState& state() const { return _state; }
    QWidget* currentScreen() const { return _screen.get(); }

private:
    enum class Screen { None, Splash, Login, Dashboard };

    void _onServerReady();
    void _onLoginSuccess(const QString& token);
    // The hub refused the token: the dashboard ends and the sign-in screen comes back
    // with the hub's message, once however many requests were refused.
    void _onSessionRefused(const QString& message);
    void refresh();
    // Makes the dashboard behind the sign-in screen, so that a sign-in only starts and
    // shows it.
    void prepareDashboard();

    const Timings _timings;
    ApiService _api;
    AdminShellState _state;
    Screen _shown = Screen::None;
    std::unique_ptr<QWidget> _screen;
    std::unique_ptr<DashboardScreen> _preparedDashboard;
    // Who signed in last, and why the session ended, for the sign-in screen shown again.
    QString _username;
    std::optional<QString> _refusal;
    // How the boot started the hub, none when it started none.
    std::optional<BootConfig> _hubStart;
};
