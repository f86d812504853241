#pragma once

#include "core/constants.h"
#include "core/platform.h"
#include "core/screen_state.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class ApiService;
class QVariantAnimation;
class SplashView;

// What the boot may vary: the real values by default; tests hand in their own.
struct BootConfig {
    Timings timings;
    // The Node.js command: tested for presence and given the hub's entry script.
    QString nodeCommand = QStringLiteral("node");
    platform::NodeInstaller installer = platform::nodeInstaller();
    // Where the hub's entry script is looked for first; empty means the current directory.
    QString executablePath = platform::executablePath();
};

class AdminSplashScreenState : public ScreenState {
    Q_OBJECT
public:
    using ScreenState::ScreenState;

    // Sets the status line and, when given, the download progress.
    void setStatus(const QString& text, std::optional<double> progress = std::nullopt);

    QString statusText = QStringLiteral("Starting system...");
    // Set once by the health poll; never reset.
    bool serverReady = false;
    // Switches the view to its failure look; never reset.
    bool bootFailed = false;
    // Fraction of the Node.js installer received; below 0 no determinate progress is shown.
    double downloadProgress = -1.0;
};

// The boot screen: makes sure Node.js is there, starts the hub and polls its health,
// then calls onServerReady once. A failed boot stays on screen.
class AdminSplashScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdminSplashScreen)
public:
    AdminSplashScreen(ApiService& api, std::function<void()> onServerReady, QWidget* parent = nullptr,
                      BootConfig config = {});
    ~AdminSplashScreen() override;

    ApiService& api() const { return _api; }
    const std::function<void()>& onServerReady() const { return _onServerReady; }
    const AdminSplashScreenState& state() const { return _state; }

protected:
    // The first show starts the entrance animation and the boot.
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _startBootSequence();
    QCoro::Task<> _startBackendServer();
    QCoro::Task<> _pollForServer();
    void refresh();

    ApiService& _api;
    const std::function<void()> _onServerReady;
    const BootConfig _config;
    AdminSplashScreenState _state;
    bool _started = false;
    QVariantAnimation* _controller;
    SplashView* _view;
};
