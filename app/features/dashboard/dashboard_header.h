#pragma once

#include <QFrame>

#include <optional>

class CircularProgress;
class DashboardScreenState;
class QLabel;
class QTabBar;
class QToolButton;

// The dashboard's app bar: the hub's status, address, users online and invite code,
// the administrator's buttons, and the tab bar below them.
class DashboardHeader : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardHeader)
public:
    // baseUrl is the hub's, shown without its scheme.
    explicit DashboardHeader(const QString& baseUrl, QWidget* parent = nullptr);

    // The dashboard's tabs, first selected.
    QTabBar* tabBar() const { return _tabBar; }
    // Its controls in the order Tab visits them: the buttons left to right, then the tab bar.
    QList<QWidget*> focusOrder() const;

    // Shows what the state holds: the hub's health, the drive and its eject, the counts
    // in the tab labels.
    void refresh(const DashboardScreenState& state);

signals:
    void developerInfoClicked();
    void changePasswordClicked();
    void safeEjectClicked();

private:
    void setTabLabel(int index, const QString& icon, const QString& name);
    void setStatus(bool active);
    void setEjecting(bool ejecting);

    QLabel* _statusDot;
    QLabel* _statusText;
    QLabel* _noUsbBadge;
    QLabel* _onlineText;
    QLabel* _inviteBadge;
    QToolButton* _developerInfoButton;
    QToolButton* _changePasswordButton;
    QToolButton* _ejectButton;
    CircularProgress* _ejectProgress;
    QTabBar* _tabBar;
    // What the status shows, none before the first refresh, and whether the eject button
    // shows an eject under way (not as made). A style sheet or icon set again costs a
    // restyle or a render even when it is the same.
    std::optional<bool> _active;
    bool _ejecting = false;
};
