#pragma once

#include <QWidget>

#include <functional>

class ApiService;

// The boot screen: brings the hub up and calls onServerReady once it answers.
class AdminSplashScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdminSplashScreen)
public:
    AdminSplashScreen(ApiService& api, std::function<void()> onServerReady, QWidget* parent = nullptr);

    ApiService& api() const { return _api; }
    const std::function<void()>& onServerReady() const { return _onServerReady; }

private:
    ApiService& _api;
    const std::function<void()> _onServerReady;
};
