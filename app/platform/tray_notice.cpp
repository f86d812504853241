#include "tray_notice.h"

#include "core/constants.h"
#include "core/debug_console.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

std::unique_ptr<DesktopNotice> DesktopNotice::system(const QImage& icon)
{
    return std::make_unique<TrayNotice>(icon);
}

TrayNotice::TrayNotice(const QImage& icon, QObject* parent)
    : DesktopNotice(parent), _icon(QPixmap::fromImage(icon)), _tray(new QSystemTrayIcon(this))
{
    connect(_tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotice::activated);
}

void TrayNotice::show(const QString& summary, const QStringList& lines, const QString& /*action*/)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        debug_console::print(QStringLiteral("[NOTICE] No notification area; notice not shown: %1").arg(summary));
        return;
    }
    // An icon without a picture is not shown, and neither is its message.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = _icon;
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    _tray->setIcon(icon);
    _tray->setToolTip(constants::kAppTitle);
    _tray->show();
    // The system draws the message as plain text.
    _tray->showMessage(summary, lines.join(u'\n'), QSystemTrayIcon::Information);
}
