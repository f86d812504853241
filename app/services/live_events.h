#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

// The hub's event stream: a WebSocket client (RFC 6455) of its own on a plain TCP
// socket, for the ws:// channel on the loopback host needs no TLS. One connection at a
// time; whenever it ends, for whatever reason, one new attempt follows after the
// reconnect delay, for as long as this object lives. Nothing is ever sent on it but
// the handshake, pings after a quiet spell, answers to pings and closes, and nothing of
// it is shown. The handshake reply's head is bounded as every hub reply's is, a message
// to 64 KiB, and answers the hub leaves unread to 1 MiB.
class LiveEvents : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveEvents)
public:
    // A connection the hub sends nothing on for `quietLimit` is pinged; nothing in reply
    // for as long again ends it, as an attempt unheard: a frozen hub keeps its sockets
    // open, and only a question shows that it has stopped.
    LiveEvents(const QString& baseUrl, std::chrono::milliseconds reconnectDelay,
               std::chrono::milliseconds handshakeTimeout, std::chrono::milliseconds quietLimit,
               QObject* parent = nullptr);
    // Closes the connection; its end schedules nothing.
    ~LiveEvents() override;

    // The base URL with its first "http" replaced by "ws".
    static QString urlFor(QString baseUrl);

    // Opens a connection in place of the last one.
    void open();

    // Attempts in a row that ended without a byte from the hub.
    static constexpr int kUnreachableAfter = 2;

signals:
    // A "user_registered", "user_approved", "file_shared" or "hub_online" event arrived.
    void dataChanged();
    // A connection opened after an earlier attempt: events sent meanwhile were missed.
    void connectedAgain();
    // kUnreachableAfter attempts in a row, or more, ended without a byte from the hub
    // (refused, reset, no answer to the handshake or to the last ping). One the hub
    // answered, if only to refuse it, does not count, and ends such a row.
    void hubUnreachable();

private:
    void onConnected();
    void onReadyRead();
    void onQuiet();
    void onStateChanged(QAbstractSocket::SocketState state);
    // False until the handshake reply's head is in; drops the connection on a bad one.
    bool readHandshake();
    // Reads every whole frame in the buffer; false once the connection is dropped.
    bool readFrame();
    void onMessage(const QByteArray& message);
    // A frame from this end: masked, as a client's must be.
    void send(quint8 opcode, const QByteArray& payload);
    void drop();

    const QString _url;
    QTcpSocket _socket;
    QTimer _reconnect;
    QTimer _handshakeDeadline;
    QTimer _quiet; // since the hub's last byte on an upgraded connection
    bool _pinged = false; // and a ping went out in that silence
    QByteArray _key; // the handshake's Sec-WebSocket-Key
    bool _upgraded = false;
    QByteArray _unread;
    QByteArray _message; // a text message's fragments so far
    bool _inMessage = false;
    bool _textMessage = false;
    int _attempts = 0;
    int _unheardInARow = 0;
    // The hub sent something on the present attempt's connection, since its last ping
    // if one went out.
    bool _heard = false;
};
