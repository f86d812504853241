#pragma once

#include <QWidget>

#include <functional>

class ApiService;

// The sign-in screen: stores the hub's token in the shared ApiService and calls back.
class LoginScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreen)
public:
    LoginScreen(ApiService& api, std::function<void(const QString&)> onLoginSuccess, QWidget* parent = nullptr);

    ApiService& api() const { return _api; }
    const std::function<void(const QString&)>& onLoginSuccess() const { return _onLoginSuccess; }

private:
    ApiService& _api;
    const std::function<void(const QString&)> _onLoginSuccess;
};
