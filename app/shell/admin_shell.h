#pragma once

#include "core/screen_state.h"
#include "services/api_service.h"

#include <QSize>
#include <QWidget>

#include <memory>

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

    explicit AdminShell(const QString& hubBaseUrl, QWidget* parent = nullptr);
    ~AdminShell() override;

    ApiService& api() { return _api; }
    const AdminShellState& state() const { return _state; }
    QWidget* currentScreen() const { return _screen.get(); }

private:
    enum class Screen { None, Splash, Login, Dashboard };

    void _onServerReady();
    void _onLoginSuccess(const QString& token);
    void refresh();
    // Makes the dashboard behind the sign-in screen, so that a sign-in only starts and
    // shows it.
    void prepareDashboard();

    ApiService _api;
    AdminShellState _state;
    Screen _shown = Screen::None;
    std::unique_ptr<QWidget> _screen;
    std::unique_ptr<DashboardScreen> _preparedDashboard;
};
