#include "splash_screen.h"

AdminSplashScreen::AdminSplashScreen(ApiService& api, std::function<void()> onServerReady, QWidget* parent)
    : QWidget(parent), _api(api), _onServerReady(std::move(onServerReady))
{
    setObjectName(QStringLiteral("splashScreen"));
}
