#pragma once

#include "desktop_notice.h"

class QSystemTrayIcon;

// Notifications on Windows: a message from the console's icon in the notification
// area, shown with the first message. The message has no buttons: a click on it is
// the action.
class TrayNotice : public DesktopNotice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayNotice)
public:
    explicit TrayNotice(QObject* parent = nullptr);

    void show(const QString& summary, const QStringList& lines, const QString& action) override;

private:
    QSystemTrayIcon* const _tray;
};
