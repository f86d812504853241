#pragma once

#include <QWidget>

class ApiService;

// The main screen after sign-in.
class DashboardScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreen)
public:
    explicit DashboardScreen(ApiService& api, QWidget* parent = nullptr);

    ApiService& api() const { return _api; }

private:
    ApiService& _api;
};
