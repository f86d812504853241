#pragma once

#include "core/settings.h"
#include "platform/desktop_notice.h"
#include "services/hub_rows.h"

#include <QObject>

#include <memory>
#include <vector>

class QWidget;

// The desktop notice for the sign-ups a load brought: one notification a load, naming
// them; its action raises and activates the dashboard's window.
class SignupNotice : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignupNotice)
public:
    // The system's own notifications on this platform.
    static std::unique_ptr<DesktopNotice> systemNotice();

    // Belongs to `dashboard`; shows nothing when not `enabled`.
    explicit SignupNotice(QWidget* dashboard, bool enabled = Settings::current().notifyNewSignups,
                          std::unique_ptr<DesktopNotice> system = systemNotice());

    // One notification for these pending sign-ups; none for an empty list.
    void announce(const std::vector<hub_rows::Signup>& signups);

signals:
    // The notice's action was taken; the window is raised right after.
    void reviewRequested();

private:
    QWidget* const _dashboard;
    const bool _enabled;
    const std::unique_ptr<DesktopNotice> _system;
};
