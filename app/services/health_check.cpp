/*
 * Sends one GET through HttpExchange, has the reply parsed on a worker thread, and turns the
 * resulting object, or an exception from the exchange, into a bool.
 */
#include "health_check.h"

#include "core/constants.h"
#include "http_exchange.h"
#include "http_reply.h"

#include <QJsonObject>

namespace health_check {

QCoro::Task<bool> isHealthy(QUrl url, Limits limits)
{
    HttpExchange::Request request{"GET", url, {{"Content-Type", "application/json"}}, {}};
    const HttpExchange::Limits exchangeLimits{constants::kHealthReplyMaxBytes, limits.connect, limits.reply};
    try {
        HttpExchange::Read read = [](const HttpExchange::Reply& reply) {
            // With another status, say 503, the body is not parsed: the empty object has no
            // "status", so the comparison after the await gives false.
            return std::any(reply.status == 200 ? http_reply::parseObject(reply.body) : QJsonObject());
        };
        const std::any reply = co_await HttpExchange::send(std::move(request), exchangeLimits, std::move(read));
        co_return std::any_cast<QJsonObject>(reply).value(QStringLiteral("status")) == QStringLiteral("ok");
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace health_check
