#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Lenient reads of hub record fields for the dashboard's rows: a field of an odd
// kind gives a sensible row, never a failure.
namespace record_fields {

// The field's text form: a text as it is, a number in decimal, a boolean as "true" or
// "false"; none when the field is absent, null, a list or an object.
std::optional<QString> shownText(const QJsonObject& record, const QString& key);

// The field's text form, or the fallback when it has none.
QString shownText(const QJsonObject& record, const QString& key, const QString& fallback);

// The field in decimal when it is a JSON number; none for any other kind.
std::optional<QString> numberText(const QJsonObject& record, const QString& key);

// The field's text form whatever its kind, as shownText gives it and a list or an object
// as compact JSON; none only when the field is absent or null.
std::optional<QString> anyText(const QJsonObject& record, const QString& key);

// The value as an id: a JSON number that is a whole number of at most 2^53 in magnitude.
std::optional<qint64> integerId(const QJsonValue& value);

// The value as one path segment: an integer id in decimal, a text of up to
// hub_rows::kMaxIdLength characters percent-encoded so that it cannot change the path; none for
// anything else.
std::optional<QString> pathSegment(const QJsonValue& value);

// A person's name for a row: "display_name", else "username", else a placeholder.
QString personName(const QJsonObject& record);

// "@{username} • " for a record with a username; empty without one.
QString handlePrefix(const QJsonObject& record);

// People named one a line, "Lena Fischer (@lena)" (the name alone without a username),
// each one line and cut; past five, the first five and a line "…".
QStringList personLines(const QJsonArray& records);

} // namespace record_fields
