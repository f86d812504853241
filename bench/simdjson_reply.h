#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// The hub's reply read by simdjson, for comparing with the console's parse.
namespace simdjson_reply {

// Whether the bytes parse as JSON, without building anything from them.
bool parses(const QByteArray& body);

// The same object QJsonDocument gives, built from simdjson's document; none when the
// bytes are not a JSON object.
std::optional<QJsonObject> object(const QByteArray& body);

} // namespace simdjson_reply
