#include "api_service.h"

#include "core/constants.h"
#include "core/debug_console.h"
#include "core/heap.h"
#include "http_exchange.h"
#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QJsonDocument>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

// HTML form encoding: reserved symbols percent-encoded, a space as a plus sign.
QByteArray formEncode(const QString& text)
{
    return QUrl::toPercentEncoding(text, "*").replace("%20", "+");
}

// How long no request must have been in flight before the heap is trimmed: a burst of
// loads ends first.
constexpr std::chrono::milliseconds kTrimDelay{500};

} // namespace

struct ApiService::Shared {
    using Read = ApiService::Read;
    // The last GET reply for each URL that parsed; read and written by the replies'
    // worker threads.
    class Parsed {
    public:
        // What `read` makes of `body`; for a GET (`getKey`: its URL and what it is read
        // into), what it made of the last reply for that key when `body` repeats it
        // (the same size and hash).
        std::any parse(const std::optional<QString>& getKey, const QByteArray& body, const Read& read)
        {
            if (!getKey)
                return read.read(body);
            const size_t hash = qHash(body, QHashSeed::globalSeed());
            {
                const QMutexLocker lock(&_mutex);
                const auto last = _lastGets.constFind(*getKey);
                if (last != _lastGets.cend() && last->size == body.size() && last->hash == hash) {
                    if (!read.recall)
                        return last->parsed;
                    if (std::optional<std::any> recalled = read.recall(last->parsed))
                        return *std::move(recalled);
                }
            }
            std::any parsed = read.read(body);
            const QMutexLocker lock(&_mutex);
            _lastGets.insert(*getKey, {hash, body.size(), read.keep ? read.keep(parsed) : parsed});
            return parsed;
        }

    private:
        struct Reply {
            size_t hash;
            qsizetype size;
            std::any parsed;
        };
        QMutex _mutex;
        QHash<QString, Reply> _lastGets;
    };
    // Apart, so that a reply parsed after this service is gone holds only it.
    std::shared_ptr<Parsed> parsed = std::make_shared<Parsed>();
    // Here, so that a refusal that comes after the service is gone finds them.
    std::optional<QString> token;
    SessionRefusedHandler onSessionRefused;
    int inFlight = 0;
    QTimer trim;

    Shared()
    {
        heap::mapLargeBlocksApart();
        trim.setSingleShot(true);
        trim.setInterval(kTrimDelay);
        // The heap keeps what the replies' parsing freed, in the worker threads' arenas
        // too, and the parsers their buffers; giving it back can take milliseconds, so
        // not on this thread.
        QObject::connect(&trim, &QTimer::timeout, &trim, [] {
            QThreadPool::globalInstance()->start([] {
                hub_rows::releaseParsers();
                heap::trim();
            });
        });
    }

    // Counts a request in flight while it lives; the last to end starts the trim's delay.
    class InFlight {
        Q_DISABLE_COPY_MOVE(InFlight)
    public:
        explicit InFlight(std::shared_ptr<Shared> shared) : _shared(std::move(shared))
        {
            ++_shared->inFlight;
            _shared->trim.stop();
        }
        ~InFlight()
        {
            if (--_shared->inFlight == 0)
                _shared->trim.start();
        }

    private:
        std::shared_ptr<Shared> _shared;
    };
};

ApiService::ApiService(QString baseUrl, Timings::ms silenceLimit, Timings::ms answerLimit)
    : _baseUrl(std::move(baseUrl)), _silenceLimit(silenceLimit), _answerLimit(answerLimit),
      _shared(std::make_shared<Shared>())
{
}

ApiService::~ApiService() = default;

void ApiService::setToken(const QString& token)
{
    // Visible ASCII only: nothing that could end the header line or add another. A
    // longer one would be copied into every request.
    const bool usable = token.size() <= constants::kTokenMaxLength
                        && std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c > u' ' && c <= u'~'; });
    if (!usable)
        throw TypeError(QStringLiteral("The hub returned an invalid sign-in token"));
    _shared->token = token;
}

const std::optional<QString>& ApiService::token() const
{
    return _shared->token;
}

void ApiService::setSessionRefusedHandler(SessionRefusedHandler handler)
{
    _shared->onSessionRefused = std::move(handler);
}

QHash<QByteArray, QByteArray> ApiService::headers() const
{
    QHash<QByteArray, QByteArray> result{{"Content-Type", "application/json"}};
    if (_shared->token)
        result.insert("Authorization", "Bearer " + _shared->token->toUtf8());
    return result;
}

QUrl ApiService::urlFor(const QString& path) const
{
    return QUrl(_baseUrl + path);
}

QUrl ApiService::urlFor(const QString& path, const std::optional<Query>& query) const
{
    QUrl url = urlFor(path);
    if (query) {
        QByteArray encoded;
        for (const auto& [key, value] : *query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += formEncode(key) + '=' + formEncode(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<QJsonObject> ApiService::get(QString path, std::optional<Query> query)
{
    const QJsonObject reply = co_await sendForObject("GET", urlFor(path, query), std::nullopt);
    co_return reply;
}

namespace {

// What the reply reuse keeps of a list reply: its rows while someone else holds them,
// so that a reply no load shows costs nothing once it is dropped.
template <class Row>
struct KeptList {
    std::weak_ptr<const std::vector<Row>> rows;
    std::weak_ptr<const QString> texts; // gone with the rows
    std::weak_ptr<const std::vector<qsizetype>> listed;
    std::weak_ptr<const QSet<QString>> keys;
    std::optional<QString> wrongKind;
    qint64 bytes;
};

} // namespace

template <class Row>
QCoro::Task<hub_rows::ListReply<Row>> ApiService::getList(QString path, QLatin1StringView key,
                                                          std::optional<Query> query)
{
    using Reply = hub_rows::ListReply<Row>;
    Read read;
    read.read = [key](const QByteArray& body) { return std::any(hub_rows::read<Row>(body, key)); };
    read.keep = [](const std::any& parsed) {
        const auto& reply = std::any_cast<const Reply&>(parsed);
        return std::any(KeptList<Row>{reply.list.rows, reply.list.texts, reply.list.listed, reply.list.keys,
                                      reply.wrongKind, reply.bytes});
    };
    read.recall = [](const std::any& kept) -> std::optional<std::any> {
        const auto& list = std::any_cast<const KeptList<Row>&>(kept);
        Reply reply;
        reply.list.rows = list.rows.lock();
        if (!reply.list.rows)
            return std::nullopt;
        reply.list.texts = list.texts.lock();
        reply.list.listed = list.listed.lock();
        reply.list.keys = list.keys.lock();
        reply.wrongKind = list.wrongKind;
        reply.bytes = list.bytes;
        return std::any(std::move(reply));
    };
    const std::any reply = co_await send("GET", urlFor(path, query), std::nullopt, read, key);
    co_return std::any_cast<hub_rows::ListReply<Row>>(reply);
}

template QCoro::Task<hub_rows::ListReply<hub_rows::Signup>>
    ApiService::getList<hub_rows::Signup>(QString, QLatin1StringView, std::optional<Query>);
template QCoro::Task<hub_rows::ListReply<hub_rows::User>>
    ApiService::getList<hub_rows::User>(QString, QLatin1StringView, std::optional<Query>);
template QCoro::Task<hub_rows::ListReply<hub_rows::File>>
    ApiService::getList<hub_rows::File>(QString, QLatin1StringView, std::optional<Query>);
template QCoro::Task<hub_rows::ListReply<hub_rows::Lock>>
    ApiService::getList<hub_rows::Lock>(QString, QLatin1StringView, std::optional<Query>);
template QCoro::Task<hub_rows::ListReply<hub_rows::LogEntry>>
    ApiService::getList<hub_rows::LogEntry>(QString, QLatin1StringView, std::optional<Query>);

QCoro::Task<QJsonObject> ApiService::post(QString path, std::optional<QJsonObject> body)
{
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const QJsonObject reply = co_await sendForObject("POST", urlFor(path), std::move(bytes));
    co_return reply;
}

QCoro::Task<QJsonObject> ApiService::deleteResource(QString path)
{
    const QJsonObject reply = co_await sendForObject("DELETE", urlFor(path), std::nullopt);
    co_return reply;
}

QCoro::Task<QJsonObject> ApiService::sendForObject(QByteArray method, QUrl url, std::optional<QByteArray> body)
{
    const Read read{[](const QByteArray& bytes) { return std::any(http_reply::parseObject(bytes)); }};
    const std::any reply = co_await send(std::move(method), std::move(url), std::move(body), read, {});
    co_return std::any_cast<QJsonObject>(reply);
}

QCoro::Task<std::any> ApiService::send(QByteArray method, QUrl url, std::optional<QByteArray> body, Read read,
                                       QLatin1StringView listKey)
{
    debug_console::print(
        QStringLiteral("[API] %1 %2").arg(QString::fromLatin1(method), url.toString(QUrl::FullyEncoded)));
    const std::shared_ptr<Shared> shared = _shared;
    const Shared::InFlight inFlight(shared);

    // A connection of its own for each request: nothing is shared or reused between them.
    HttpExchange::Request request{method, url, headers(), body.value_or(QByteArray())};
    const HttpExchange::Limits limits{constants::kHubReplyMaxBytes, std::nullopt, _answerLimit, _silenceLimit,
                                      constants::kHubTooSlow};
    std::optional<QString> getKey;
    if (method == "GET")
        getKey = url.toString() + QLatin1Char('\n') + listKey;
    const std::optional<QString> sentToken = shared->token;
    HttpExchange::Read exchangeRead = [parsed = shared->parsed, getKey, read = std::move(read),
                                       withToken =
                                           sentToken.has_value()](const HttpExchange::Reply& reply) -> std::any {
        // A redirect is never followed: it would take the request, its body and the
        // token elsewhere.
        if (reply.status >= 300 && reply.status < 400)
            throw RedirectError(QStringLiteral("Redirect not followed (HTTP %1)").arg(reply.status));
        if (reply.status < 400)
            return parsed->parse(getKey, reply.body, read);
        const QJsonObject object = http_reply::parseObject(reply.body);
        const QString message =
            hub_record::text(object, QStringLiteral("error")).value_or(QStringLiteral("Request failed"));
        if (reply.status == 401 && withToken)
            throw SessionRefused(message);
        throw ApiException(message);
    };
    try {
        // Named, not a temporary of the co_await: GCC 12 may destroy such a temporary twice.
        const std::any reply = co_await HttpExchange::send(std::move(request), limits, std::move(exchangeRead));
        co_return reply;
    } catch (const SessionRefused& refused) {
        // Told once per token; a refusal of a token already dropped or replaced is not.
        if (shared->token == sentToken) {
            shared->token.reset();
            if (const SessionRefusedHandler handler = shared->onSessionRefused)
                handler(refused.message());
        }
        throw;
    }
}
