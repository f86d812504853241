#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <chrono>

class QNetworkReply;

// What every hub request does with a finished QNetworkReply, in one place.
namespace http_reply {

// Throws TransportError unless a whole HTTP reply arrived (whatever its status).
void requireHttpReply(const QNetworkReply& reply);

int status(const QNetworkReply& reply);

// Aborts the reply unless its request has gone out on a connection within `limit`:
// Qt's own transfer timeout covers stalls, not the connection phase alone.
void limitConnectTime(QNetworkReply& reply, std::chrono::milliseconds limit);

// Decodes the body as strict UTF-8 and parses it as a JSON object; throws
// FormatError or TypeError.
QJsonObject parseObject(const QByteArray& body);

// "a list", "a number"...: the kind of a JSON value, for failure texts.
QString kindOf(const QJsonValue& value);

} // namespace http_reply
