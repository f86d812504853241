#include "api_service.h"

#include "core/constants.h"
#include "core/debug_console.h"
#include "http_exchange.h"
#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QJsonDocument>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    // The last GET reply for each URL that parsed; read and written by the replies'
    // worker threads.
    class Parsed {
    public:
        // `body` parsed; the object of the last GET reply for `getUrl` when `body` repeats it.
        QJsonObject parse(const std::optional<QString>& getUrl, const QByteArray& body)
        {
            if (!getUrl)
                return http_reply::parseObject(body);
            const size_t hash = qHash(body, QHashSeed::globalSeed());
            {
                const QMutexLocker lock(&_mutex);
                const auto last = _lastGets.constFind(*getUrl);
                if (last != _lastGets.cend() && last->size == body.size() && last->hash == hash)
                    return last->object;
            }
            const QJsonObject object = http_reply::parseObject(body);
            const QMutexLocker lock(&_mutex);
            _lastGets.insert(*getUrl, {hash, body.size(), object});
            return object;
        }

    private:
        struct Reply {
            size_t hash;
            qsizetype size;
            QJsonObject object;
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
        trim.setSingleShot(true);
        trim.setInterval(kTrimDelay);
        // glibc keeps what the replies' parsing freed, in the worker threads' arenas
        // too; giving it back can take milliseconds, so not on this thread.
        QObject::connect(&trim, &QTimer::timeout, &trim, [] {
#if defined(__GLIBC__)
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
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

ApiService::ApiService(QString baseUrl, Timings::ms silenceLimit)
    : _baseUrl(std::move(baseUrl)), _silenceLimit(silenceLimit), _shared(std::make_shared<Shared>())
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

QCoro::Task<QJsonObject> ApiService::get(QString path, std::optional<Query> query)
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
    const QJsonObject reply = co_await send("GET", url, std::nullopt);
    co_return reply;
}

QCoro::Task<QJsonObject> ApiService::post(QString path, std::optional<QJsonObject> body)
{
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const QJsonObject reply = co_await send("POST", urlFor(path), std::move(bytes));
    co_return reply;
}

QCoro::Task<QJsonObject> ApiService::deleteResource(QString path)
{
    const QJsonObject reply = co_await send("DELETE", urlFor(path), std::nullopt);
    co_return reply;
}

QCoro::Task<QJsonObject> ApiService::send(QByteArray method, QUrl url, std::optional<QByteArray> body)
{
    debug_console::print(
        QStringLiteral("[API] %1 %2").arg(QString::fromLatin1(method), url.toString(QUrl::FullyEncoded)));
    const std::shared_ptr<Shared> shared = _shared;
    const Shared::InFlight inFlight(shared);

    // A connection of its own for each request: nothing is shared or reused between them.
    HttpExchange::Request request{method, url, headers(), body.value_or(QByteArray())};
    const HttpExchange::Limits limits{constants::kHubReplyMaxBytes, std::nullopt, std::nullopt, _silenceLimit};
    std::optional<QString> getUrl;
    if (method == "GET")
        getUrl = url.toString();
    const std::optional<QString> sentToken = shared->token;
    HttpExchange::Read read = [parsed = shared->parsed, getUrl,
                               withToken = sentToken.has_value()](const HttpExchange::Reply& reply) {
        // A redirect is never followed: it would take the request, its body and the
        // token elsewhere.
        if (reply.status >= 300 && reply.status < 400)
            throw RedirectError(QStringLiteral("Redirect not followed (HTTP %1)").arg(reply.status));
        const QJsonObject object = parsed->parse(getUrl, reply.body);
        if (reply.status < 400)
            return object;
        const QString message =
            hub_record::text(object, QStringLiteral("error")).value_or(QStringLiteral("Request failed"));
        if (reply.status == 401 && withToken)
            throw SessionRefused(message);
        throw ApiException(message);
    };
    try {
        // Named, not a temporary of the co_await: GCC 12 may destroy such a temporary twice.
        const QJsonObject object = co_await HttpExchange::send(std::move(request), limits, std::move(read));
        co_return object;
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
