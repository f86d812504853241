#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One HTTP/1.1 request to the hub on a connection of its own. The request is written
// once: whatever the hub then does (closes, resets, sends garbage, redirects), nothing
// is sent again and nothing is followed. The reply's head and body are bounded in size
// and, where asked, in time. Every exchange runs on one thread of the requests' own,
// so a busy screen never holds a request back from the wire or its reply from being
// read; the caller's coroutine resumes on the caller's thread.
//
// Why not QNetworkAccessManager: when the server closes the connection before its
// reply, Qt 6.4's sends the request again by itself, and no request attribute turns
// that off. Measured with Qt 6.4.2 against a loopback server that read each request
// and closed: a GET arrived twice, with or without "Connection: close", HTTP/2 and
// pipelining off (a POST and a DELETE arrived once). A request to the hub may change
// what it holds, so it must never go twice.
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
        // From the connection made (the request sent) to the reply's end; past it the
        // exchange fails with replyTooSlow. None: no limit.
        std::optional<std::chrono::milliseconds> reply;
        // With no byte received for this long, from the start on, the exchange fails
        // with constants::kHubSilent; a reply that keeps arriving is never cut by it.
        // None: as long as the connection stays open.
        std::optional<std::chrono::milliseconds> silence = std::nullopt;
        QString replyTooSlow = QStringLiteral("Reply took too long");
    };

    struct Reply {
        int status;
        QByteArray body;
    };

    // What the caller makes of a whole reply, whatever its status; what it raises, the
    // request raises. It runs on a worker thread as soon as the reply is in.
    using Read = std::function<std::any(const Reply&)>;

    // Completes with what `read` made of the reply, or raises TransportError.
    static QCoro::Task<std::any> send(Request request, Limits limits, Read read);

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Ended };
    // Where one step through the received bytes leaves the exchange.
    enum class Step { NeedsMore, Goes, Ends };

    HttpExchange(Request request, Limits limits, Read read);
    ~HttpExchange() override;
    // On the exchange's own thread, from the event send() posts.
    bool event(QEvent* event) override;
    void start();

    // Each handler below ends the exchange, if it does, as its very last act: once the
    // reply is handed to its reader, nothing of the exchange changes again.
    void onConnected();
    void onReadyRead();
    void onClosed();
    void onFailure(const QString& failure);
    // Takes in what has arrived and steps through it; true once the exchange has ended.
    bool consume();
    Step step();
    Step readHead(const QByteArray& head);
    // Moves `length` received bytes to the body, unless that makes it too large.
    Step takeBody(qint64 length);
    // Records the end, with the reply or the failure's text; end() then hands it on.
    Step conclude(std::optional<QString> failure = std::nullopt);
    void end();

    const Request _request;
    const Limits _limits;
    const Read _read;
    // What the reader made of the reply, shared with the caller and the worker.
    struct Ending;
    const std::shared_ptr<Ending> _ending;
    Stage _stage = Stage::Head;
    QByteArray _received; // not yet parsed
    qint64 _headBytes = 0;
    qint64 _remaining = 0; // of the body or of the current chunk
    int _status = 0;
    QByteArray _body;
    std::optional<QString> _failure;
    // Last, so that they go first, while what their signals reach is still whole;
    // children, so that they move to the exchange's thread with it.
    QTimer _deadline;
    QTimer _silence;
    QTcpSocket _socket;
};
