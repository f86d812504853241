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

QString shownText(const QJsonObject& record, const QString& key, const QString& fallback)
{
    return shownText(record, key).value_or(fallback);
}

std::optional<QString> numberText(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    return value.isDouble() ? std::optional(decimalText(value)) : std::nullopt;
}

std::optional<QString> anyText(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return shownText(record, key);
}

std::optional<qint64> integerId(const QJsonValue& value)
{
    return value.isDouble() ? hub_rows::wholeId(value.toDouble(), value.toInteger()) : std::nullopt;
}

std::optional<QString> pathSegment(const QJsonValue& value)
{
    if (const std::optional<qint64> id = integerId(value))
        return QString::number(*id);
    return value.isString() ? hub_rows::textSegment(value.toString()) : std::nullopt;
}

QString personName(const QJsonObject& record)
{
    for (const QString& key : {QStringLiteral("display_name"), QStringLiteral("username")}) {
        const QString name = shownText(record, key, QString());
        if (!name.trimmed().isEmpty())
            return name;
    }
    return QStringLiteral("Unnamed");
}

QString handlePrefix(const QJsonObject& record)
{
    const QString username = shownText(record, QStringLiteral("username"), QString());
    return username.isEmpty() ? QString() : QStringLiteral("@%1 • ").arg(username);
}

QStringList personLines(const QJsonArray& records)
{
    constexpr qsizetype kMaxLines = 5;
    // A name or a username of the hub's, cut to this many characters.
    constexpr qsizetype kMaxNameLength = 64;
    const auto shown = [](const QString& text) { return cutText(oneLine(text), kMaxNameLength); };
    QStringList lines;
    for (qsizetype i = 0; i < std::min(records.size(), kMaxLines); ++i) {
        const QJsonObject record = records.at(i).toObject();
        const QString name = shown(personName(record));
        const QString username = shownText(record, QStringLiteral("username"), QString());
        lines << (username.isEmpty() ? name : QStringLiteral("%1 (@%2)").arg(name, shown(username)));
    }
    if (records.size() > kMaxLines)
        lines << QStringLiteral("…");
    return lines;
}

} // namespace record_fields
