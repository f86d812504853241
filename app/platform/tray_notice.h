#pragma once

#include "desktop_notice.h"

#include <QIcon>

class QSystemTrayIcon;

// Notifications on Windows: a message from the console's icon in the notification
// area, shown with the first message. The message has no buttons: a click on it is
// the action.
class TrayNotice : public DesktopNotice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayNotice)
public:
    // `icon` stands in for the window's icon where that has none.
    explicit TrayNotice(const QImage& icon, QObject* parent = nullptr);

    void show(const QString& summary, const QStringList& lines, const QString& action) override;

private:
    const QIcon _icon;
    QSystemTrayIcon* const _tray;
};
