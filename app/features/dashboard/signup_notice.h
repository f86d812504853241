#pragma once

#include "core/settings.h"
#include "platform/desktop_notice.h"
#include "services/hub_rows.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The desktop notice for the sign-ups loads bring: it names them, and its action raises
// and activates the dashboard's window. At most one notice per interval: sign-ups that
// come sooner wait and go into the next, which takes the place of the one still up
// and names the sign-ups of both. None while the administrator has the sign-ups in view.
class SignupNotice : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignupNotice)
public:
    static constexpr std::chrono::milliseconds kMinInterval{10'000};

    // The system's own notifications on this platform.
    static std::unique_ptr<DesktopNotice> systemNotice();

    // Belongs to `dashboard`; shows nothing when not `enabled`, nor while `inView` says
    // the sign-ups are on screen in the active window.
    SignupNotice(QWidget* dashboard, std::function<bool()> inView, bool enabled = Settings::current().notifyNewSignups,
                 std::unique_ptr<DesktopNotice> system = systemNotice(),
                 std::chrono::milliseconds interval = kMinInterval);

    // Tells of these new pending sign-ups: now, or with the next notice.
    void announce(const std::vector<hub_rows::Signup>& signups);

signals:
    // The notice's action was taken, for the sign-ups it named, in its order (their
    // ids, as RecordListModel::KeyRole holds them); the window is raised right after.
    void reviewRequested(const QVariantList& ids);

private:
    void showNamed();
    // The administrator has seen the sign-ups: none is told of again.
    void forget();

    QWidget* const _dashboard;
    const std::function<bool()> _inView;
    const bool _enabled;
    const std::unique_ptr<DesktopNotice> _system;
    // The sign-ups the notice up names and those waiting for the next, oldest first.
    std::vector<hub_rows::Signup> _named;
    // The ids of those the last notice named.
    QVariantList _shownIds;
    QElapsedTimer _sinceShown;
    QTimer _next;
};
