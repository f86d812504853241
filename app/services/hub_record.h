#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading fields of a hub record by name. A field of another kind than asked for
// raises TypeError, whose text names the field and the kind found.
namespace hub_record {

// The field's text; raises also when it is absent or null.
QString requiredText(const QJsonObject& record, const QString& key);
// The field's text; none when it is absent or null.
std::optional<QString> text(const QJsonObject& record, const QString& key);
// The field's number; none when it is absent or null.
std::optional<double> number(const QJsonObject& record, const QString& key);
// The field's list; none when it is absent or null.
std::optional<QJsonArray> list(const QJsonObject& record, const QString& key);
// The field's object; none when it is absent or null.
std::optional<QJsonObject> object(const QJsonObject& record, const QString& key);

// Whether the field is the JSON value true: "true" as text, the number 1 or an absent
// field are not. Never raises.
bool isTrue(const QJsonObject& record, const QString& key);

// "a list", "a number"...: the kind of a JSON value, for failure texts.
QString kindOf(const QJsonValue& value);

// TypeError's text for the field `key` that holds `found` where `wanted` was asked
// for, each named as kindOf names it.
QString mismatchText(const QString& key, const QString& found, const QString& wanted);

} // namespace hub_record
