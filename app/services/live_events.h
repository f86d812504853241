#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <chrono>

class QTcpSocket;

// The hub's event stream. One connection at a time; whenever it ends, for whatever
// reason, one new attempt follows after the reconnect delay, for as long as this
// object lives. Nothing is ever sent on it but Qt's answers to pings, and nothing of
// it is shown. A handshake reply's head is bounded as every hub reply's is.
class LiveEvents : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveEvents)
public:
    LiveEvents(const QString& baseUrl, std::chrono::milliseconds reconnectDelay,
               std::chrono::milliseconds handshakeTimeout, QObject* parent = nullptr);
    // Closes the connection; its end schedules nothing.
    ~LiveEvents() override;

    // The base URL with its first "http" replaced by "ws".
    static QString urlFor(QString baseUrl);

    // Opens a connection in place of the last one.
    void open();

    // Attempts in a row that ended without a byte from the hub.
    static constexpr int kUnreachableAfter = 2;

signals:
    // A "user_approved", "file_shared" or "hub_online" event arrived.
    void dataChanged();
    // A connection opened after an earlier attempt: events sent meanwhile were missed.
    void connectedAgain();
    // kUnreachableAfter attempts in a row, or more, ended without a byte from the hub (refused,
    // reset, no answer to the handshake). One the hub answered, if only to refuse it,
    // does not count, and ends such a row.
    void hubUnreachable();

private:
    void onMessage(const QString& message);
    void onEnded();
    // Drops the connection once the hub's handshake reply or the output it leaves
    // unread passes its bound.
    void checkLimits(const QTcpSocket& transport);

    const QString _url;
    QWebSocket _socket;
    QTimer _reconnect;
    QTimer _handshakeDeadline;
    int _attempts = 0;
    int _unheardInARow = 0;
    // The hub sent something on the present attempt's connection.
    bool _heard = false;
};
