#include "http_exchange.h"

#include "core/constants.h"
#include "hub_errors.h"

#include <QNetworkProxy>

#include <QCoroSignal>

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
    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host().toUtf8();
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

} // namespace

HttpExchange::HttpExchange(Request request, Limits limits) : _request(std::move(request)), _limits(limits)
{
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, [this] {
        finish(_socket.state() == QAbstractSocket::ConnectedState ? QStringLiteral("Reply took too long")
                                                                : QStringLiteral("Connection timed out"));
    });
    connect(&_socket, &QTcpSocket::connected, this, &HttpExchange::onConnected);
    connect(&_socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(&_socket, &QTcpSocket::disconnected, this, &HttpExchange::onClosed);
    connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The hub closing its side ends the bytes; whether that ends the reply too
        // is for onClosed to tell.
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else
            finish(_socket.errorString());
    });

    // The loopback hub is reached directly, never through a proxy of the environment.
    _socket.setProxy(QNetworkProxy::NoProxy);
    if (_limits.connect)
        _deadline.start(*_limits.connect);
    _socket.connectToHost(_request.url.host(), quint16(_request.url.port(80)));
}

QCoro::Task<HttpExchange::Reply> HttpExchange::send(Request request, Limits limits)
{
    HttpExchange exchange(std::move(request), limits);
    // A failure may already have come while connecting began.
    if (exchange._stage != Stage::Ended)
        co_await qCoro(&exchange, &HttpExchange::ended);
    if (exchange._failure)
        throw TransportError(*exchange._failure);
    co_return Reply{exchange._status, exchange._body};
}

void HttpExchange::onConnected()
{
    _deadline.stop();
    if (_limits.reply)
        _deadline.start(*_limits.reply);
    _socket.write(requestBytes(_request));
}

void HttpExchange::onReadyRead()
{
    _received += _socket.readAll();
    while (step()) {
    }
}

void HttpExchange::onClosed()
{
    if (_stage == Stage::Ended)
        return;
    onReadyRead();
    if (_stage == Stage::UntilClose)
        finish();
    else if (_stage != Stage::Ended)
        finish(_socket.errorString());
}

bool HttpExchange::step()
{
    switch (_stage) {
    case Stage::Head:
    case Stage::Trailer: {
        // Both count against one limit: the interim heads, the head and the trailer.
        const QByteArray end = _stage == Stage::Head ? "\r\n\r\n" : "\r\n";
        const qsizetype at = _received.indexOf(end);
        const qint64 size = at < 0 ? _received.size() : at + end.size();
        if (_headBytes + size > constants::kReplyHeadMaxBytes) {
            finish(constants::kReplyTooLarge);
            return false;
        }
        if (at < 0)
            return false;
        _headBytes += size;
        const QByteArray text = _received.left(at);
        _received.remove(0, size);
        if (_stage == Stage::Trailer) {
            if (text.isEmpty())
                finish();
        } else {
            readHead(text);
        }
        return true;
    }
    case Stage::Body:
    case Stage::ChunkData: {
        if (_received.isEmpty())
            return false;
        const qint64 length = std::min<qint64>(_remaining, _received.size());
        takeBody(length);
        _remaining -= length;
        if (_remaining == 0 && _stage == Stage::Body)
            finish();
        else if (_remaining == 0 && _stage == Stage::ChunkData)
            _stage = Stage::ChunkEnd;
        return true;
    }
    case Stage::ChunkSize: {
        const qsizetype at = _received.indexOf("\r\n");
        if (at < 0 && _received.size() <= kChunkLineMaxBytes)
            return false;
        QByteArray line = _received.left(at);
        if (at < 0 || at > kChunkLineMaxBytes) {
            finish(kMalformed);
            return false;
        }
        _received.remove(0, at + 2);
        if (const qsizetype extension = line.indexOf(';'); extension >= 0)
            line.truncate(extension);
        const std::optional<qint64> size = number(line.trimmed(), isHexDigit, 16);
        if (!size) {
            finish(kMalformed);
            return false;
        }
        if (*size > _limits.maxBodyBytes - _body.size()) {
            finish(constants::kReplyTooLarge);
            return false;
        }
        _remaining = *size;
        _stage = *size == 0 ? Stage::Trailer : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkEnd:
        if (_received.size() < 2)
            return false;
        if (!_received.startsWith("\r\n")) {
            finish(kMalformed);
            return false;
        }
        _received.remove(0, 2);
        _stage = Stage::ChunkSize;
        return true;
    case Stage::UntilClose:
        if (_received.isEmpty())
            return false;
        takeBody(_received.size());
        return true;
    case Stage::Ended:
        return false;
    }
    return false;
}

void HttpExchange::readHead(const QByteArray& head)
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
        || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        finish(kMalformed);
        return;
    }
    const int status = int(*code);
    // An interim head (100 Continue...) is followed by the real one; a protocol
    // switch was never asked for.
    if (status < 200) {
        if (status == 101)
            finish(kMalformed);
        return;
    }

    std::optional<qint64> length;
    std::optional<bool> chunked; // set when a transfer coding is named
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            finish(kMalformed);
            return;
        }
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            const std::optional<qint64> announced = number(value, isDigit, 10);
            if (!announced || (length && *length != *announced)) {
                finish(kMalformed);
                return;
            }
            length = announced;
        } else if (name == "transfer-encoding") {
            // The last coding decides how the body is framed.
            chunked = value.split(',').last().trimmed().toLower() == "chunked";
        }
    }

    _status = status;
    if (status == 204 || status == 304) {
        finish();
    } else if (chunked) {
        // A coding other than chunked last: the body runs to the connection's end.
        _stage = *chunked ? Stage::ChunkSize : Stage::UntilClose;
    } else if (!length) {
        _stage = Stage::UntilClose;
    } else if (*length > _limits.maxBodyBytes) {
        finish(constants::kReplyTooLarge);
    } else if (*length == 0) {
        finish();
    } else {
        _remaining = *length;
        _stage = Stage::Body;
    }
}

void HttpExchange::takeBody(qint64 length)
{
    if (_body.size() + length > _limits.maxBodyBytes) {
        finish(constants::kReplyTooLarge);
        return;
    }
    _body += _received.left(length);
    _received.remove(0, length);
}

void HttpExchange::finish(std::optional<QString> failure)
{
    if (_stage == Stage::Ended)
        return;
    _stage = Stage::Ended;
    _failure = std::move(failure);
    _deadline.stop();
    _socket.abort();
    emit ended();
}
