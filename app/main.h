#pragma once

#include "core/screen_state.h"
#include "services/api_service.h"

#include <QWidget>

#include <memory>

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

    ApiService _api;
    AdminShellState _state;
    Screen _shown = Screen::None;
    std::unique_ptr<QWidget> _screen;
};

// The entry points that the host program resolves in the app library: it registers
// the plug-ins first (the system's link launcher), then builds the UI. The app is
// handed the command-line arguments (UTF-8, without the program path) but uses none.
extern "C" Q_DECL_EXPORT void velmora_register_plugins();
extern "C" Q_DECL_EXPORT QWidget* velmora_app_main(int argc, const char* const* argv);
