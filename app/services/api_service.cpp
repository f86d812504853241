#include "api_service.h"

#include "core/constants.h"
#include "core/debug_console.h"
#include "http_exchange.h"
#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// HTML form encoding: reserved symbols percent-encoded, a space as a plus sign.
QByteArray formEncode(const QString& text)
{
    return QUrl::toPercentEncoding(text, "*").replace("%20", "+");
}

} // namespace

ApiService::ApiService(QString baseUrl, Timings::ms silenceLimit) : _baseUrl(std::move(baseUrl)), _silenceLimit(silenceLimit) {}

void ApiService::setToken(const QString& token)
{
    // Visible ASCII only: nothing that could end the header line or add another. A
    // longer one would be copied into every request.
    const bool usable = token.size() <= constants::kTokenMaxLength
        && std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c > u' ' && c <= u'~'; });
    if (!usable)
        throw TypeError(QStringLiteral("The hub returned an invalid sign-in token"));
    _token = token;
}

QHash<QByteArray, QByteArray> ApiService::headers() const
{
    QHash<QByteArray, QByteArray> result{{"Content-Type", "application/json"}};
    if (_token)
        result.insert("Authorization", "Bearer " + _token->toUtf8());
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
    debug_console::print(QStringLiteral("[API] %1 %2").arg(QString::fromLatin1(method), url.toString(QUrl::FullyEncoded)));

    // A connection of its own for each request: nothing is shared or reused between them.
    HttpExchange::Request request{method, url, headers(), body.value_or(QByteArray())};
    const HttpExchange::Limits limits{constants::kHubReplyMaxBytes, std::nullopt, std::nullopt, _silenceLimit};
    const HttpExchange::Reply reply = co_await HttpExchange::send(std::move(request), limits);

    // A redirect is never followed: it would take the request, its body and the token
    // elsewhere.
    if (reply.status >= 300 && reply.status < 400)
        throw RedirectError(QStringLiteral("Redirect not followed (HTTP %1)").arg(reply.status));
    const QJsonObject object = co_await http_reply::parseObjectAside(reply.body);
    if (reply.status < 400)
        co_return object;

    throw ApiException(hub_record::text(object, QStringLiteral("error")).value_or(QStringLiteral("Request failed")));
}
