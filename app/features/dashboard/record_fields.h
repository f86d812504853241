#pragma once

#include "services/hub_rows.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Lenient reads of hub record fields for the dashboard: a field of an odd kind gives a
// sensible text, never a failure.
namespace record_fields {

// The field's text form: a text as it is, a number in decimal, a boolean as "true" or
// "false"; none when the field is absent, null, a list or an object.
std::optional<QString> shownText(const QJsonObject& record, const QString& key);

// The field in decimal when it is a JSON number; none for any other kind.
std::optional<QString> numberText(const QJsonObject& record, const QString& key);

// The field's text form whatever its kind, as shownText gives it and a list or an object
// as compact JSON; none only when the field is absent or null.
std::optional<QString> anyText(const QJsonObject& record, const QString& key);

// A person's name for a row: the display name, else the user name, else a placeholder.
QString personName(const hub_rows::Shown& displayName, const hub_rows::Shown& username);

// "@{username} • " for a record with a user name; empty without one.
QString handlePrefix(const hub_rows::Shown& username);

// People named one a line, "Lena Fischer (@lena)" (the name alone without a username),
// each one line and cut; past five, the first five and a line "…".
QStringList personLines(const std::vector<hub_rows::Signup>& people);

} // namespace record_fields
