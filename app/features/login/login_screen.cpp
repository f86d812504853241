#include "login_screen.h"

LoginScreen::LoginScreen(ApiService& api, std::function<void(const QString&)> onLoginSuccess, QWidget* parent)
    : QWidget(parent), _api(api), _onLoginSuccess(std::move(onLoginSuccess))
{
    setObjectName(QStringLiteral("loginScreen"));
}
