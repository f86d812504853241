#pragma once

#include "boot_state.h"
#include "hub_boot.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class ApiService;
class QVariantAnimation;
class SplashView;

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
    const BootConfig& config() const { return _config; }
    // The boot started a hub process (whether or not it answered).
    bool startedHub() const { return _hub != nullptr; }

protected:
    // The first show starts the entrance animation and the boot.
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _startBootSequence();
    QCoro::Task<> _startBackendServer();
    QCoro::Task<hub_boot::PollOutcome> _pollForServer();
    // "Try Again" after a failed boot: the whole boot once more.
    void _tryAgain();
    void refresh();

    ApiService& _api;
    const std::function<void()> _onServerReady;
    const BootConfig _config;
    AdminSplashScreenState _state;
    bool _started = false;
    // The hub process of the last launch, none when it started none.
    std::shared_ptr<const hub_launch::HubProcess> _hub;
    QVariantAnimation* _controller;
    SplashView* _view;
};
