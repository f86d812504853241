#include "live_events.h"

#include "core/constants.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

namespace {

// An event is a small JSON object; anything larger ends the connection.
constexpr quint64 kMaxMessageBytes = 64 * 1024;
// Output waiting for the hub: Qt answers every ping with a pong, so a hub that pings
// and never reads would pile them up here. Past this the connection is dropped.
constexpr qint64 kMaxUnsentBytes = 1024 * 1024;

bool isReloadEvent(const QJsonValue& type)
{
    return type == QJsonValue(QStringLiteral("user_approved")) || type == QJsonValue(QStringLiteral("file_shared"))
           || type == QJsonValue(QStringLiteral("hub_online"));
}

} // namespace

LiveEvents::LiveEvents(const QString& baseUrl, std::chrono::milliseconds reconnectDelay,
                       std::chrono::milliseconds handshakeTimeout, QObject* parent)
    : QObject(parent), _url(urlFor(baseUrl)), _socket(QString(), QWebSocketProtocol::VersionLatest, this)
{
    _socket.setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    _socket.setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    // What the connection's socket holds unread: a handshake reply whose head does not
    // end within it can never complete, and one read answers a bounded number of pings.
    _socket.setReadBufferSize(constants::kReplyHeadMaxBytes);

    // The delay is a minimum: a coarse timer may fire early.
    _reconnect.setTimerType(Qt::PreciseTimer);
    _reconnect.setSingleShot(true);
    _reconnect.setInterval(reconnectDelay);
    _handshakeDeadline.setSingleShot(true);
    _handshakeDeadline.setInterval(handshakeTimeout);

    connect(&_socket, &QWebSocket::textMessageReceived, this, &LiveEvents::onMessage);
    connect(&_socket, &QWebSocket::connected, &_handshakeDeadline, &QTimer::stop);
    connect(&_socket, &QWebSocket::connected, this, [this] {
        _heard = true;
        if (_attempts > 1)
            emit connectedAgain();
    });
    // Errors are not handled: each one is followed by the end, which is.
    connect(&_socket, &QWebSocket::disconnected, this, &LiveEvents::onEnded);
    connect(&_reconnect, &QTimer::timeout, this, &LiveEvents::open);
    connect(&_handshakeDeadline, &QTimer::timeout, &_socket, &QWebSocket::abort);
}

LiveEvents::~LiveEvents()
{
    disconnect(&_socket, nullptr, this, nullptr);
    _socket.close();
}

QString LiveEvents::urlFor(QString baseUrl)
{
    const qsizetype at = baseUrl.indexOf(QLatin1String("http"));
    if (at >= 0)
        baseUrl.replace(at, 4, QStringLiteral("ws"));
    return baseUrl;
}

void LiveEvents::open()
{
    ++_attempts;
    _heard = false;
    // No subprotocol, no token, no other header of our own.
    _socket.open(QUrl(_url));
    _handshakeDeadline.start();
    // Qt reads the hub's bytes on a TCP socket of its own, made anew by each open and
    // the newest of its children; it hears them first, so this sees what they left.
    const QList<QTcpSocket*> transports = _socket.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
    if (!transports.isEmpty()) {
        QTcpSocket* transport = transports.last();
        connect(transport, &QTcpSocket::readyRead, this, [this, transport] {
            _heard = true;
            checkLimits(*transport);
        });
    }
}

void LiveEvents::checkLimits(const QTcpSocket& transport)
{
    const bool headTooLong = _socket.state() == QAbstractSocket::ConnectingState
                             && transport.bytesAvailable() >= constants::kReplyHeadMaxBytes;
    // Ends as a failed connection: the end schedules the next attempt.
    if (headTooLong || _socket.bytesToWrite() > kMaxUnsentBytes)
        _socket.abort();
}

void LiveEvents::onMessage(const QString& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isObject() && isReloadEvent(document.object().value(QStringLiteral("type"))))
        emit dataChanged();
}

void LiveEvents::onEnded()
{
    _handshakeDeadline.stop();
    // A failed attempt reports an error and then its end: the end alone schedules.
    _reconnect.start();
    _unheardInARow = _heard ? 0 : _unheardInARow + 1;
    if (_unheardInARow >= kUnreachableAfter)
        emit hubUnreachable();
}
