/*
 * Parses reply bytes into a JSON object, and times, judges and disposes of QNetworkReply
 * transfers. For those, limitConnectTime goes on a fresh reply, and requireHttpReply rules out a
 * failed transfer once it has finished, before its status is relied on. parseObject stands apart
 * and needs only the bytes.
 */
#include "http_reply.h"

#include "hub_errors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUtf8StringView>

namespace http_reply {

namespace {

// QNetworkReply also flags replies with a status of 400 or more as errors; those are
// answers of the hub, not failures of the transport.
bool isStatusError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    // The ranges rely on the order of Qt's enum: a 404 is ContentNotFoundError, in the first; a
    // 503 is ServiceUnavailableError, in the second.
    return error == E::NoError || error == E::ProtocolInvalidOperationError
           || error == E::ProxyAuthenticationRequiredError
           || (error >= E::ContentAccessDenied && error <= E::UnknownContentError)
           || (error >= E::InternalServerError && error <= E::UnknownServerError);
}

} // namespace

void DeleteLater::operator()(QObject* object) const
{
    object->deleteLater();
}

Client newClient()
{
    Client client(new QNetworkAccessManager);
    client->setProxy(QNetworkProxy::NoProxy);
    return client;
}

void requireHttpReply(const QNetworkReply& reply)
{
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A status alone is not enough: a connection lost midway through the body leaves one, but its
    // error is not a status error.
    if (!hasStatus || !isStatusError(reply.error()))
        throw TransportError(reply.errorString());
}

int status(const QNetworkReply& reply)
{
    // Gives 0 when no status arrived.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

void limitConnectTime(QNetworkReply& reply, std::chrono::milliseconds limit)
{
    auto* timer = new QTimer(&reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &reply, &QNetworkReply::abort);
    // A requestSent emitted before this connection is made would leave the timer running, so the
    // limit must be set right after the request is issued.
    QObject::connect(&reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
    timer->start(limit);
}

QJsonObject parseObject(const QByteArray& body)
{
    // The JSON reader takes the bytes; they are checked to be strict UTF-8 in place,
    // without decoding a copy.
    if (!QUtf8StringView(body).isValidUtf8())
        throw FormatError(QStringLiteral("Reply is not valid UTF-8"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(
            QStringLiteral("Reply is not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    // A well-formed list such as [1] gets this far and raises TypeError, not FormatError.
    if (!document.isObject())
        throw TypeError(QStringLiteral("Reply is %1, not a JSON object")
                            .arg(document.isArray() ? QStringLiteral("a list") : QStringLiteral("not an object")));
    return document.object();
}

} // namespace http_reply
