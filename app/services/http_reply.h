#pragma once

#include <QJsonObject>
#include <QJsonValue>

class QNetworkReply;

// What every hub request does with a finished QNetworkReply, in one place.
namespace http_reply {

// Throws TransportError unless a whole HTTP reply arrived (whatever its status).
void requireHttpReply(const QNetworkReply& reply);

int status(const QNetworkReply& reply);

// Decodes the body as strict UTF-8 and parses it as a JSON object; throws
// FormatError or TypeError.
QJsonObject parseObject(const QByteArray& body);

// "a list", "a number"...: the kind of a JSON value, for failure texts.
QString kindOf(const QJsonValue& value);

} // namespace http_reply
