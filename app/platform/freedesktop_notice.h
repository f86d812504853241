#pragma once

#include "desktop_notice.h"

#include <QDBusConnection>
#include <QSet>

// Notifications through the freedesktop notification service on a D-Bus bus, normally
// the session bus.
class FreedesktopNotice : public DesktopNotice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotice)
public:
    explicit FreedesktopNotice(const QDBusConnection& bus, QObject* parent = nullptr);

    // The body is escaped, since some services read it as markup.
    void show(const QString& summary, const QStringList& lines, const QString& action) override;

private slots:
    // QtDBus connects a bus signal by the slot's name only.
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection _bus;
    // The service's ids of the notifications shown from here and not yet closed: the
    // service tells every client of every action.
    QSet<uint> _shown;
};
