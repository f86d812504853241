#include "dashboard_screen.h"

DashboardScreen::DashboardScreen(ApiService& api, QWidget* parent) : QWidget(parent), _api(api)
{
    setObjectName(QStringLiteral("dashboardScreen"));
}
