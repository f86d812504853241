#pragma once

#include "core/settings.h"
#include "platform/desktop_notice.h"

#include <QJsonArray>
#include <QObject>

#include <memory>

class QWidget;

// The desktop notice for the sign-ups a load brought: one notification a load, naming
// them; its action raises and activates the dashboard's window.
class SignupNotice : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignupNotice)
public:
    // Belongs to `dashboard`; shows nothing when not `enabled`.
    explicit SignupNotice(QWidget* dashboard, bool enabled = Settings::current().notifyNewSignups,
                          std::unique_ptr<DesktopNotice> system = DesktopNotice::system());

    // One notification for these pending sign-ups; none for an empty list.
    void announce(const QJsonArray& signups);

signals:
    // The notice's action was taken; the window is raised right after.
    void reviewRequested();

private:
    QWidget* const _dashboard;
    const bool _enabled;
    const std::unique_ptr<DesktopNotice> _system;
};
