#include "health_check.h"

#include "http_reply.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

namespace health_check {

QCoro::Task<bool> isHealthy(QUrl url, Limits limits)
{
    const http_reply::Client client = http_reply::newClient();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(limits.reply.count()));
    QNetworkReply* reply = client->get(request);
    http_reply::limitConnectTime(*reply, limits.connect);
    co_await qCoro(reply).waitForFinished();
    try {
        http_reply::requireHttpReply(*reply);
        const QJsonObject body = http_reply::parseObject(reply->readAll());
        co_return http_reply::status(*reply) == 200 && body.value(QStringLiteral("status")) == QStringLiteral("ok");
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace health_check
