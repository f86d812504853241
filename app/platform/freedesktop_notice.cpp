#include "freedesktop_notice.h"

#include "core/constants.h"
#include "core/debug_console.h"
#include "core/failure_text.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The key of our one action; "default" is what a click on the notification invokes.
const QString kActionKey = QStringLiteral("review");
const QString kClickKey = QStringLiteral("default");

} // namespace

std::unique_ptr<DesktopNotice> DesktopNotice::system()
{
    return std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus());
}

FreedesktopNotice::FreedesktopNotice(const QDBusConnection& bus, QObject* parent) : DesktopNotice(parent), _bus(bus)
{
    // Named by the service, the signals are taken only from the name's owner.
    _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotice::show(const QString& summary, const QStringList& lines, const QString& action)
{
    if (!_bus.isConnected()) {
        debug_console::print(QStringLiteral("[NOTICE] No session bus; notice not shown: %1").arg(summary));
        return;
    }
    QStringList body;
    for (const QString& line : lines)
        body << line.toHtmlEscaped();
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    notify << constants::kAppTitle << uint(0) << QString() << summary << body.join(u'\n')
           << QStringList{kActionKey, action, kClickKey, action} << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, summary](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            debug_console::print(QStringLiteral("[NOTICE] Notification service unavailable (%1); notice not shown: %2")
                                     .arg(failureText(reply.error().name()), summary));
            return;
        }
        _shown.insert(reply.value());
    });
}

void FreedesktopNotice::onActionInvoked(uint id, const QString& actionKey)
{
    if (_shown.contains(id) && (actionKey == kActionKey || actionKey == kClickKey))
        emit activated();
}

void FreedesktopNotice::onNotificationClosed(uint id, uint /*reason*/)
{
    _shown.remove(id);
}
