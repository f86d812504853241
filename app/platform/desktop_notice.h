#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// A notification on the desktop, outside the console's window: a summary, a body of
// plain-text lines and one action. Each system has its own (freedesktop_notice.h on
// Linux, tray_notice.h on Windows).
class DesktopNotice : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotice)
public:
    using QObject::QObject;

    // The system's own notifications, from this platform's file of the two above;
    // `icon`, when given, is the console's picture for them.
    static std::unique_ptr<DesktopNotice> system(const QImage& icon);

    // Shows one notification under the console's name, in place of the last one shown
    // here while that is still up. Where the system has no way to show it, one debug
    // line says so and nothing else happens.
    virtual void show(const QString& summary, const QStringList& lines, const QString& action) = 0;

signals:
    // The action, or a click on the notification, of one shown here.
    void activated();
    // The one shown here last is gone (dismissed, expired or closed by the system).
    void closed();
};
