#include "api_service.h"

#include "core/debug_console.h"
#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

namespace {

// HTML form encoding: reserved symbols percent-encoded, a space as a plus sign.
QByteArray formEncode(const QString& text)
{
    return QUrl::toPercentEncoding(text, "*").replace("%20", "+");
}

} // namespace

ApiService::ApiService(QString baseUrl) : _baseUrl(std::move(baseUrl)) {}

QHash<QByteArray, QByteArray> ApiService::headers() const
{
    QHash<QByteArray, QByteArray> result{{"Content-Type", "application/json"}};
    if (token)
        result.insert("Authorization", "Bearer " + token->toUtf8());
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

    // One client per request: nothing is shared or reused between requests.
    const http_reply::Client client = http_reply::newClient();

    QNetworkRequest request(url);
    const auto requestHeaders = headers();
    for (auto it = requestHeaders.cbegin(); it != requestHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());

    QNetworkReply* reply = client->sendCustomRequest(request, method, body.value_or(QByteArray()));
    co_await reply;

    http_reply::requireHttpReply(*reply);
    const QJsonObject object = http_reply::parseObject(reply->readAll());
    if (http_reply::status(*reply) < 400)
        co_return object;

    throw ApiException(hub_record::text(object, QStringLiteral("error")).value_or(QStringLiteral("Request failed")));
}
