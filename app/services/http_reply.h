#pragma once

#include <QJsonObject>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

class QNetworkReply;

// What the console does with a reply: the JSON object reader of every hub reply, and
// the QNetworkReply helpers of the one request that is not the hub's (the Node.js
// installer download, over HTTPS). Hub requests go through HttpExchange instead.
namespace http_reply {

struct DeleteLater {
    void operator()(QObject* object) const;
};

// A client of its own for one request, or a few in a row, that never asks a proxy.
// A reply finishes inside its own signal, where the awaiting coroutine resumes, and
// Qt may still use it after that signal: the client, and with it its replies, is
// deleted on a later turn of the event loop.
using Client = std::unique_ptr<QNetworkAccessManager, DeleteLater>;
Client newClient();

// Throws TransportError unless a whole HTTP reply arrived (whatever its status).
void requireHttpReply(const QNetworkReply& reply);

int status(const QNetworkReply& reply);

// Aborts the reply unless its request has gone out on a connection within `limit`:
// Qt's own transfer timeout covers stalls, not the connection phase alone.
void limitConnectTime(QNetworkReply& reply, std::chrono::milliseconds limit);

// Decodes the body as strict UTF-8 and parses it as a JSON object; throws
// FormatError or TypeError.
QJsonObject parseObject(const QByteArray& body);

} // namespace http_reply
