#include "live_events.h"

#include "core/constants.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QtEndian>

#include <array>

namespace {

// An event is a small JSON object; anything larger ends the connection.
constexpr qint64 kMaxMessageBytes = qint64{64} * 1024;
// Output waiting for the hub: every ping is answered with a pong, so a hub that pings
// and never reads would pile them up here. Past this the connection is dropped.
constexpr qint64 kMaxUnsentBytes = qint64{1024} * 1024;

// Frame opcodes.
constexpr quint8 kContinuation = 0x0;
constexpr quint8 kText = 0x1;
constexpr quint8 kBinary = 0x2;
constexpr quint8 kClose = 0x8;
constexpr quint8 kPing = 0x9;
constexpr quint8 kPong = 0xA;

const QByteArray kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool isReloadEvent(const QJsonValue& type)
{
    return type == QJsonValue(QStringLiteral("user_registered")) || type == QJsonValue(QStringLiteral("user_approved"))
           || type == QJsonValue(QStringLiteral("file_shared")) || type == QJsonValue(QStringLiteral("hub_online"));
}

// Whether a comma-separated header value lists the token, in any case.
bool listsToken(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

LiveEvents::LiveEvents(const QString& baseUrl, std::chrono::milliseconds reconnectDelay,
                       std::chrono::milliseconds handshakeTimeout, std::chrono::milliseconds quietLimit,
                       QObject* parent)
    : QObject(parent), _url(urlFor(baseUrl)), _socket(this)
{
    // The delay is a minimum: a coarse timer may fire early.
    _reconnect.setTimerType(Qt::PreciseTimer);
    _reconnect.setSingleShot(true);
    _reconnect.setInterval(reconnectDelay);
    _handshakeDeadline.setSingleShot(true);
    _handshakeDeadline.setInterval(handshakeTimeout);
    _quiet.setSingleShot(true);
    _quiet.setInterval(quietLimit);

    connect(&_socket, &QTcpSocket::connected, this, &LiveEvents::onConnected);
    connect(&_socket, &QTcpSocket::readyRead, this, &LiveEvents::onReadyRead);
    // Errors are not handled: each one is followed by the end, which is.
    connect(&_socket, &QTcpSocket::stateChanged, this, &LiveEvents::onStateChanged);
    connect(&_reconnect, &QTimer::timeout, this, &LiveEvents::open);
    connect(&_handshakeDeadline, &QTimer::timeout, this, &LiveEvents::drop);
    connect(&_quiet, &QTimer::timeout, this, &LiveEvents::onQuiet);
}

LiveEvents::~LiveEvents()
{
    disconnect(&_socket, nullptr, this, nullptr);
    if (_upgraded && _socket.state() == QAbstractSocket::ConnectedState)
        send(kClose, QByteArray("\x03\xe8", 2)); // 1000: a normal close
    _socket.disconnectFromHost();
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
    _reconnect.stop();
    {
        // The last connection's end must not schedule another attempt.
        const QSignalBlocker quiet(&_socket);
        _socket.abort();
    }
    ++_attempts;
    _heard = false;
    _pinged = false;
    _upgraded = false;
    _unread.clear();
    _message.clear();
    _inMessage = false;
    const QUrl url(_url);
    _socket.connectToHost(url.host(), quint16(url.port(80)));
    _handshakeDeadline.start();
}

void LiveEvents::onConnected()
{
    std::array<quint32, 4> nonce{};
    QRandomGenerator::system()->fillRange(nonce.data(), nonce.size());
    _key = QByteArray(reinterpret_cast<const char*>(nonce.data()), sizeof nonce).toBase64();
    const QUrl url(_url);
    const QByteArray path = url.path(QUrl::FullyEncoded).isEmpty() ? "/" : url.path(QUrl::FullyEncoded).toLatin1();
    // No subprotocol, no token, no other header of our own.
    _socket.write("GET " + path + " HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded).toLatin1()
                  + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + _key
                  + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

void LiveEvents::onReadyRead()
{
    _heard = true;
    _unread += _socket.readAll();
    if (!_upgraded && !readHandshake())
        return;
    while (_socket.state() == QAbstractSocket::ConnectedState && readFrame()) {
    }
    if (_upgraded && _socket.state() == QAbstractSocket::ConnectedState) {
        _pinged = false;
        _quiet.start();
    }
}

void LiveEvents::onQuiet()
{
    if (_pinged) {
        drop();
        return;
    }
    // Unheard until the hub answers: a hub that stopped counts towards unreachable.
    _pinged = true;
    _heard = false;
    send(kPing, {});
    _quiet.start();
}

bool LiveEvents::readHandshake()
{
    const qsizetype end = _unread.indexOf("\r\n\r\n");
    if (end < 0) {
        // A head that does not end within the bound never completes.
        if (_unread.size() >= constants::kReplyHeadMaxBytes)
            drop();
        return false;
    }
    if (end + 4 > constants::kReplyHeadMaxBytes) {
        drop();
        return false;
    }
    const QList<QByteArray> lines = _unread.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool upgrade = false;
    bool connection = false;
    QByteArray accept;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value.compare("websocket", Qt::CaseInsensitive) == 0;
        else if (name == "connection")
            connection = listsToken(value, "upgrade");
        else if (name == "sec-websocket-accept")
            accept = value;
    }
    const QByteArray expected = QCryptographicHash::hash(_key + kAcceptSuffix, QCryptographicHash::Sha1).toBase64();
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "101" || !upgrade || !connection
        || accept != expected) {
        drop();
        return false;
    }
    _unread.remove(0, end + 4);
    _upgraded = true;
    _handshakeDeadline.stop();
    if (_attempts > 1)
        emit connectedAgain();
    return true;
}

bool LiveEvents::readFrame()
{
    if (_unread.size() < 2)
        return false;
    const auto byte = [this](qsizetype at) { return quint8(_unread[at]); };
    const bool final = byte(0) & 0x80;
    const quint8 opcode = byte(0) & 0x0F;
    qint64 length = byte(1) & 0x7F;
    qsizetype head = 2;
    if (length == 126) {
        if (_unread.size() < 4)
            return false;
        length = qFromBigEndian<quint16>(_unread.constData() + 2);
        head = 4;
    } else if (length == 127) {
        if (_unread.size() < 10)
            return false;
        const quint64 longLength = qFromBigEndian<quint64>(_unread.constData() + 2);
        length = longLength > quint64(kMaxMessageBytes) ? kMaxMessageBytes + 1 : qint64(longLength);
        head = 10;
    }
    const bool control = opcode >= kClose;
    // No extension is agreed, so no reserved bit; a hub's frames are never masked;
    // a control frame is whole and short.
    const bool malformed = (byte(0) & 0x70) || (byte(1) & 0x80) || (control && (!final || length > 125))
                           || (opcode > kBinary && !control) || opcode > kPong
                           || (!control && (opcode == kContinuation) != _inMessage);
    if (malformed || length > kMaxMessageBytes || _message.size() + length > kMaxMessageBytes) {
        drop();
        return false;
    }
    if (_unread.size() < head + length)
        return false;
    const QByteArray payload = _unread.mid(head, length);
    _unread.remove(0, head + length);

    switch (opcode) {
    case kPing: send(kPong, payload); break;
    case kPong: break;
    case kClose:
        // Answered with the hub's own code, then this end closes too.
        send(kClose, payload.left(2));
        _socket.disconnectFromHost();
        return false;
    default:
        if (opcode != kContinuation)
            _textMessage = opcode == kText;
        _message += payload;
        _inMessage = !final;
        if (final) {
            const QByteArray message = std::exchange(_message, QByteArray());
            if (_textMessage)
                onMessage(message);
        }
        break;
    }
    if (_socket.bytesToWrite() > kMaxUnsentBytes) {
        drop();
        return false;
    }
    return true;
}

void LiveEvents::send(quint8 opcode, const QByteArray& payload)
{
    // Only control frames go out, each at most 125 bytes.
    const quint32 mask = QRandomGenerator::global()->generate();
    QByteArray frame;
    frame.reserve(6 + payload.size());
    frame += char(0x80 | opcode);
    frame += char(0x80 | payload.size());
    const std::array<char, 4> key{char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(key.data(), key.size());
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ key[size_t(i % 4)]);
    _socket.write(frame);
}

void LiveEvents::onMessage(const QByteArray& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (document.isObject() && isReloadEvent(document.object().value(QStringLiteral("type"))))
        emit dataChanged();
}

void LiveEvents::drop()
{
    // Ends as a failed connection: the end schedules the next attempt.
    _socket.abort();
}

void LiveEvents::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState)
        return;
    _handshakeDeadline.stop();
    _quiet.stop();
    // One attempt after each end, however it ended.
    _reconnect.start();
    _unheardInARow = _heard ? 0 : _unheardInARow + 1;
    if (_unheardInARow >= kUnreachableAfter)
        emit hubUnreachable();
}
