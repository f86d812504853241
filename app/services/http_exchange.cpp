#include "http_exchange.h"

#include "core/constants.h"
#include "core/thread_handoff.h"
#include "http_reply.h"
#include "hub_errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkProxy>

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <QCoroFuture>

#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include <algorithm>

namespace {

// A chunk-size line: hexadecimal digits and perhaps an extension.
constexpr qsizetype kChunkLineMaxBytes = 1024;

const QString kMalformed = QStringLiteral("Malformed HTTP reply");

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A number of only these digits; none for anything else (a sign, a space, too many).
std::optional<qint64> number(const QByteArray& text, bool (*isDigitOf)(char), int base)
{
    bool ok = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), isDigitOf);
    const qint64 value = ok ? text.toLongLong(&ok, base) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

QByteArray requestBytes(const HttpExchange::Request& request)
{
    const QUrl& url = request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    // An IPv6 address goes in brackets, as in the URL.
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host;
    if (url.port() != -1)
        bytes += ':' + QByteArray::number(url.port());
    bytes += "\r\n";
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        bytes += it.key() + ": " + it.value() + "\r\n";
    if (!request.body.isEmpty() || request.method == "POST")
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // The hub closes the connection after its reply: nothing else is ever sent on it.
    bytes += "Connection: close\r\n\r\n";
    return bytes + request.body;
}

using thread_handoff::handOff;
using thread_handoff::takeOver;

// Starts an exchange on its own thread.
const QEvent::Type kStart = QEvent::Type(QEvent::registerEventType());

// The thread every exchange runs on, from its first request to the program's end.
class NetworkThread {
    Q_DISABLE_COPY_MOVE(NetworkThread)
public:
    NetworkThread()
    {
        _thread.setObjectName(QStringLiteral("Hub requests"));
        _thread.start();
    }
    ~NetworkThread()
    {
        _thread.quit();
        _thread.wait();
    }
    QThread* thread() { return &_thread; }

private:
    QThread _thread;
};

Q_GLOBAL_STATIC(NetworkThread, networkThread)

} // namespace

// Complete once `done` is finished.
struct HttpExchange::Ending {
    QPromise<void> done;
    std::variant<std::any, std::exception_ptr> outcome;
};

HttpExchange::HttpExchange(Request request, Limits limits, Read read)
    : _request(std::move(request)), _limits(std::move(limits)), _read(std::move(read)),
      _ending(std::make_shared<Ending>()), _deadline(this), _silence(this), _socket(this)
{
    _ending->done.start();
    _deadline.setSingleShot(true);
    // A coarse timer may fire 5 % early; each limit is a minimum.
    _deadline.setTimerType(Qt::PreciseTimer);
    connect(&_deadline, &QTimer::timeout, this, [this] {
        onFailure(_socket.state() == QAbstractSocket::ConnectedState ? _limits.replyTooSlow
                                                                     : QStringLiteral("Connection timed out"));
    });
    _silence.setSingleShot(true);
    _silence.setTimerType(Qt::PreciseTimer);
    connect(&_silence, &QTimer::timeout, this, [this] { onFailure(constants::kHubSilent); });
    connect(&_socket, &QTcpSocket::connected, this, &HttpExchange::onConnected);
    connect(&_socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(&_socket, &QTcpSocket::disconnected, this, &HttpExchange::onClosed);
    connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The hub closing its side ends the bytes; whether that ends the reply too
        // is for onClosed to tell.
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else
            onFailure(_socket.errorString());
    });

    // The loopback hub is reached directly, never through a proxy of the environment.
    _socket.setProxy(QNetworkProxy::NoProxy);
}

HttpExchange::~HttpExchange()
{
    takeOver();
}

bool HttpExchange::event(QEvent* event)
{
    // Before the event is read: the start event was made on the caller's thread.
    takeOver();
    if (event->type() != kStart)
        return QObject::event(event);
    start();
    return true;
}

void HttpExchange::start()
{
    if (_limits.connect)
        _deadline.start(*_limits.connect);
    if (_limits.silence)
        _silence.start(*_limits.silence);
    _socket.connectToHost(_request.url.host(), quint16(_request.url.port(80)));
}

QCoro::Task<std::any> HttpExchange::send(Request request, Limits limits, Read read)
{
    // Deleted on its own thread once this request has ended.
    const std::unique_ptr<HttpExchange, http_reply::DeleteLater> exchange(
        new HttpExchange(std::move(request), limits, std::move(read)));
    const std::shared_ptr<Ending> ending = exchange->_ending;
    const QFuture<void> done = ending->done.future();
    exchange->moveToThread(networkThread()->thread());
    auto startEvent = std::make_unique<QEvent>(kStart);
    handOff();
    // An event made before the hand-off: Qt alone touches it after, until event() starts.
    QCoreApplication::postEvent(exchange.get(), startEvent.release());
    co_await done;
    takeOver();
    // Taken out, so that it ends on this thread, not with the exchange.
    std::variant<std::any, std::exception_ptr> outcome = std::exchange(ending->outcome, {});
    // For the exchange's deletion on its own thread.
    handOff();
    // What `read` raised comes back to this thread and is raised here.
    if (const auto* failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    co_return std::get<std::any>(std::move(outcome));
}

// Neither connected nor readyRead comes once end() has aborted the socket; only its
// disconnected does, and onClosed sees the end.
void HttpExchange::onConnected()
{
    _deadline.stop();
    if (_limits.reply)
        _deadline.start(*_limits.reply);
    _socket.write(requestBytes(_request));
}

void HttpExchange::onReadyRead()
{
    if (consume())
        end();
}

void HttpExchange::onClosed()
{
    if (_stage == Stage::Ended)
        return;
    if (!consume())
        conclude(_stage == Stage::UntilClose ? std::nullopt : std::optional(_socket.errorString()));
    end();
}

void HttpExchange::onFailure(const QString& failure)
{
    if (_stage == Stage::Ended)
        return;
    conclude(failure);
    end();
}

bool HttpExchange::consume()
{
    const QByteArray arrived = _socket.readAll();
    if (arrived.isEmpty())
        return false;
    // Since the last byte: a large reply that keeps coming is never cut.
    if (_limits.silence)
        _silence.start(*_limits.silence);
    _received += arrived;
    for (;;) {
        switch (step()) {
        case Step::NeedsMore: return false;
        case Step::Ends: return true;
        case Step::Goes: break;
        }
    }
}

HttpExchange::Step HttpExchange::step()
{
    switch (_stage) {
    case Stage::Head:
    case Stage::Trailer: {
        // Both count against one limit: the interim heads, the head and the trailer.
        const QByteArray end = _stage == Stage::Head ? "\r\n\r\n" : "\r\n";
        const qsizetype at = _received.indexOf(end);
        const qint64 size = at < 0 ? _received.size() : at + end.size();
        if (_headBytes + size > constants::kReplyHeadMaxBytes)
            return conclude(constants::kReplyTooLarge);
        if (at < 0)
            return Step::NeedsMore;
        _headBytes += size;
        const QByteArray text = _received.left(at);
        _received.remove(0, size);
        if (_stage == Stage::Head)
            return readHead(text);
        return text.isEmpty() ? conclude() : Step::Goes;
    }
    case Stage::Body:
    case Stage::ChunkData: {
        if (_received.isEmpty())
            return Step::NeedsMore;
        const qint64 length = std::min<qint64>(_remaining, _received.size());
        if (takeBody(length) == Step::Ends)
            return Step::Ends;
        _remaining -= length;
        if (_remaining == 0 && _stage == Stage::Body)
            return conclude();
        if (_remaining == 0)
            _stage = Stage::ChunkEnd;
        return Step::Goes;
    }
    case Stage::ChunkSize: {
        const qsizetype at = _received.indexOf("\r\n");
        if (at < 0 && _received.size() <= kChunkLineMaxBytes)
            return Step::NeedsMore;
        if (at < 0 || at > kChunkLineMaxBytes)
            return conclude(kMalformed);
        QByteArray line = _received.left(at);
        _received.remove(0, at + 2);
        if (const qsizetype extension = line.indexOf(';'); extension >= 0)
            line.truncate(extension);
        const std::optional<qint64> size = number(line.trimmed(), isHexDigit, 16);
        if (!size)
            return conclude(kMalformed);
        if (*size > _limits.maxBodyBytes - _body.size())
            return conclude(constants::kReplyTooLarge);
        _remaining = *size;
        _stage = *size == 0 ? Stage::Trailer : Stage::ChunkData;
        return Step::Goes;
    }
    case Stage::ChunkEnd:
        if (_received.size() < 2)
            return Step::NeedsMore;
        if (!_received.startsWith("\r\n"))
            return conclude(kMalformed);
        _received.remove(0, 2);
        _stage = Stage::ChunkSize;
        return Step::Goes;
    case Stage::UntilClose:
        if (_received.isEmpty())
            return Step::NeedsMore;
        return takeBody(_received.size());
    case Stage::Ended: return Step::Ends;
    }
    return Step::Ends;
}

HttpExchange::Step HttpExchange::readHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // "HTTP/1.x NNN reason"
    const QByteArray& statusLine = lines.first();
    const std::optional<qint64> code = number(statusLine.mid(9, 3), isDigit, 10);
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ' || !code
        || (statusLine.size() > 12 && statusLine[12] != ' '))
        return conclude(kMalformed);
    const int status = int(*code);
    // No status has fewer than three figures' worth; a protocol switch was never asked for.
    if (status < 100 || status == 101)
        return conclude(kMalformed);
    // An interim head (100 Continue...) is followed by the real one.
    if (status < 200)
        return Step::Goes;

    std::optional<qint64> length;
    std::optional<bool> chunked; // set when a transfer coding is named
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return conclude(kMalformed);
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            const std::optional<qint64> announced = number(value, isDigit, 10);
            if (!announced || (length && *length != *announced))
                return conclude(kMalformed);
            length = announced;
        } else if (name == "transfer-encoding") {
            // The last coding decides how the body is framed.
            chunked = value.split(',').last().trimmed().toLower() == "chunked";
        }
    }

    _status = status;
    if (status == 204 || status == 304)
        return conclude();
    if (chunked) {
        // A coding other than chunked last: the body runs to the connection's end.
        _stage = *chunked ? Stage::ChunkSize : Stage::UntilClose;
    } else if (!length) {
        _stage = Stage::UntilClose;
    } else if (*length > _limits.maxBodyBytes) {
        return conclude(constants::kReplyTooLarge);
    } else if (*length == 0) {
        return conclude();
    } else {
        _remaining = *length;
        _stage = Stage::Body;
    }
    return Step::Goes;
}

HttpExchange::Step HttpExchange::takeBody(qint64 length)
{
    if (_body.size() + length > _limits.maxBodyBytes)
        return conclude(constants::kReplyTooLarge);
    _body += _received.left(length);
    _received.remove(0, length);
    return Step::Goes;
}

HttpExchange::Step HttpExchange::conclude(std::optional<QString> failure)
{
    _stage = Stage::Ended;
    _failure = std::move(failure);
    return Step::Ends;
}

void HttpExchange::end()
{
    _deadline.stop();
    _silence.stop();
    // What the abort reports comes back here, sees the end and does nothing.
    _socket.abort();
    // Read on a worker as soon as it is in; the caller resumes once that is done. Made
    // before the hand-off, so that the worker reads nothing written after it.
    std::function<void()> readReply = [ending = _ending, read = _read, failure = _failure,
                                       reply = Reply{_status, _body}] {
        takeOver();
        try {
            if (failure)
                throw TransportError(*failure);
            ending->outcome = read(reply);
        } catch (...) {
            ending->outcome = std::current_exception();
        }
        handOff();
        ending->done.finish();
    };
    handOff();
    QThreadPool::globalInstance()->start(std::move(readReply));
}
