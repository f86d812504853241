#pragma once

#include "boot_state.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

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
