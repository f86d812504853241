/*
 * Turns hub record fields and people into the short texts that dashboard rows and notices show.
 * The field readers look a key up in a JSON object and answer with an optional text, which leaves
 * the fallback for a missing or odd field to the caller. The helpers for people work on values
 * already parsed, and personLines builds on personName. Nothing here keeps state.
 */
#include "record_fields.h"

#include "core/shown_text.h"
#include "services/hub_rows.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace record_fields {

namespace {

QString decimalText(const QJsonValue& value)
{
    return hub_rows::decimalText(value.toDouble(), value.toInteger());
}

} // namespace

std::optional<QString> shownText(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return decimalText(value);
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return std::nullopt;
    }
}

std::optional<QString> numberText(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    return value.isDouble() ? std::optional(decimalText(value)) : std::nullopt;
}

std::optional<QString> anyText(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    // Lists and objects must be caught before shownText, which gives none for both.
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return shownText(record, key);
}

QString personName(const hub_rows::Shown& displayName, const hub_rows::Shown& username)
{
    // A name of spaces alone counts as missing, but the name chosen is returned untrimmed.
    for (const hub_rows::Shown& name : {displayName, username})
        if (name && !name->trimmed().isEmpty())
            return *name;
    return QStringLiteral("Unnamed");
}

QString handlePrefix(const hub_rows::Shown& username)
{
    return username && !username->isEmpty() ? QStringLiteral("@%1 • ").arg(*username) : QString();
}

QStringList personLines(const std::vector<hub_rows::Signup>& people)
{
    constexpr qsizetype kMaxLines = 5;
    // A name or a username of the hub's, cut to this many characters.
    constexpr qsizetype kMaxNameLength = 64;
    const auto shown = [](const QString& text) { return cutText(oneLine(text), kMaxNameLength); };
    QStringList lines;
    const auto count = qsizetype(people.size());
    // Seven people give five names and the closing "…", so six lines; five people give five lines
    // and no "…".
    for (qsizetype i = 0; i < std::min(count, kMaxLines); ++i) {
        const hub_rows::Signup& person = people[size_t(i)];
        const QString name = shown(personName(person.displayName, person.username));
        const QString username = person.username.value_or(QString());
        lines << (username.isEmpty() ? name : QStringLiteral("%1 (@%2)").arg(name, shown(username)));
    }
    if (count > kMaxLines)
        lines << QStringLiteral("…");
    return lines;
}

} // namespace record_fields
