#include "freedesktop_notice.h"

#include "core/constants.h"
#include "core/debug_console.h"
#include "core/failure_text.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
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

// A picture as the "image-data" hint carries it: (iiibiiay), 8-bit RGBA rows.
struct ImageData {
    QImage rgba;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& image)
{
    const QImage& rgba = image.rgba;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << rgba.hasAlphaChannel() << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    argument.endStructure();
    return argument;
}

// Only sent, never read back.
const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&)
{
    return argument;
}

} // namespace

std::unique_ptr<DesktopNotice> DesktopNotice::system(const QImage& icon)
{
    return std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus(), icon);
}

Q_DECLARE_METATYPE(ImageData)

FreedesktopNotice::FreedesktopNotice(const QDBusConnection& bus, const QImage& icon, QObject* parent)
    : DesktopNotice(parent), _bus(bus), _icon(icon.isNull() ? QImage() : icon.convertToFormat(QImage::Format_RGBA8888)),
      _owner(kService, _bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    qDBusRegisterMetaType<ImageData>();
    // Named by the service, the signals are taken only from the name's owner.
    _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
    // Another service may read the body otherwise, and ours went with the last one.
    connect(&_owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        _capabilities.reset();
        _shown.clear();
        if (std::exchange(_up, 0) != 0)
            emit closed();
    });
}

void FreedesktopNotice::show(const QString& summary, const QStringList& lines, const QString& action)
{
    if (!_bus.isConnected()) {
        debug_console::print(QStringLiteral("[NOTICE] No session bus; notice not shown: %1").arg(summary));
        return;
    }
    const Notice notice{summary, lines, action};
    if (_capabilities) {
        notify(notice);
        return;
    }
    const bool asking = _waiting.has_value();
    _waiting = notice;
    if (!asking)
        askCapabilities();
}

void FreedesktopNotice::askCapabilities()
{
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // Without an answer the body goes as plain text, and the next notice asks again.
        if (!reply.isError())
            _capabilities = reply.value();
        notify(*std::exchange(_waiting, std::nullopt));
    });
}

void FreedesktopNotice::notify(const Notice& notice)
{
    const bool markup = _capabilities && _capabilities->contains(QStringLiteral("body-markup"));
    QStringList body;
    for (const QString& line : notice.lines)
        body << (markup ? line.toHtmlEscaped() : line);
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    if (!_icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{_icon}));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << constants::kAppTitle << _up << kDesktopEntry << notice.summary << body.join(u'\n')
         << QStringList{kActionKey, notice.action, kClickKey, notice.action} << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary = notice.summary](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    debug_console::print(
                        QStringLiteral("[NOTICE] Notification service unavailable (%1); notice not shown: %2")
                            .arg(failureText(reply.error().name()), summary));
                    return;
                }
                _up = reply.value();
                _shown.insert(_up);
            });
}

void FreedesktopNotice::onActionInvoked(uint id, const QString& actionKey)
{
    // The id stays in the set after an action; it is removed when the service reports the
    // notification closed.
    if (_shown.contains(id) && (actionKey == kActionKey || actionKey == kClickKey))
        emit activated();
}

void FreedesktopNotice::onNotificationClosed(uint id, uint /*reason*/)
{
    if (!_shown.remove(id) || id != _up)
        return;
    _up = 0;
    emit closed();
}
