#pragma once

#include "desktop_notice.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QSet>

#include <optional>

// Notifications through the freedesktop notification service on a D-Bus bus, normally
// the session bus, under the console's desktop entry and with its icon.
class FreedesktopNotice : public DesktopNotice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotice)
public:
    // The desktop entry (and icon name) the console is installed under.
    static inline const QString kDesktopEntry = QStringLiteral("drive-selvane-admin");

    // `icon`, when given, goes with each notice as its picture.
    explicit FreedesktopNotice(const QDBusConnection& bus, const QImage& icon = {}, QObject* parent = nullptr);

    // Asks the service what it can do once per owner of its name; the body is escaped
    // only for a service that reads it as markup.
    void show(const QString& summary, const QStringList& lines, const QString& action) override;

private slots:
    // QtDBus connects a bus signal by the slot's name only.
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Notice {
        QString summary;
        QStringList lines;
        QString action;
    };

    void askCapabilities();
    void notify(const Notice& notice);

    QDBusConnection _bus;
    const QImage _icon;
    QDBusServiceWatcher _owner;
    // What the present owner of the service's name said it can do; none until asked.
    std::optional<QStringList> _capabilities;
    // The notice to show once the service has answered; a newer one takes its place.
    std::optional<Notice> _waiting;
    // The service's ids of the notifications shown from here and not yet closed: the
    // service tells every client of every action.
    QSet<uint> _shown;
    // The one shown last while it is up, which the next replaces; 0 for none.
    uint _up = 0;
};
