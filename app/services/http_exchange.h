#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

// One HTTP/1.1 request to the hub on a connection of its own. The request is written
// once: whatever the hub then does (closes, resets, sends garbage, redirects), nothing
// is sent again and nothing is followed. The reply's head and body are bounded in size
// and, where asked, in time. Everything runs on the caller's event loop, with no
// thread of its own, so nothing ever has to wait for one.
class HttpExchange : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpExchange)
public:
    struct Request {
        QByteArray method;
        QUrl url;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    struct Limits {
        // Past it the reply fails with kReplyTooLarge; the head has kReplyHeadMaxBytes.
        qint64 maxBodyBytes;
        // For the connection to be made; none: as long as the system keeps trying.
        std::optional<std::chrono::milliseconds> connect;
        // From the connection made to the reply's end; none: no limit.
        std::optional<std::chrono::milliseconds> reply;
    };

    struct Reply {
        int status;
        QByteArray body;
    };

    // Completes with the whole reply, whatever its status, or raises TransportError.
    static QCoro::Task<Reply> send(Request request, Limits limits);

signals:
    void ended();

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Ended };

    HttpExchange(Request request, Limits limits);

    void onConnected();
    void onReadyRead();
    void onClosed();
    // Takes one step through the bytes received; false when it needs more.
    bool step();
    void readHead(const QByteArray& head);
    // Moves `length` received bytes to the body, unless that makes it too large.
    void takeBody(qint64 length);
    // Ends the exchange once, with the reply or with the failure's text.
    void finish(std::optional<QString> failure = std::nullopt);

    const Request _request;
    const Limits _limits;
    Stage _stage = Stage::Head;
    QByteArray _received; // not yet parsed
    qint64 _headBytes = 0;
    qint64 _remaining = 0; // of the body or of the current chunk
    int _status = 0;
    QByteArray _body;
    std::optional<QString> _failure;
    // Last, so that they go first, while what their signals reach is still whole.
    QTimer _deadline;
    QTcpSocket _socket;
};
