/*
 * Reads one named field of a parsed hub record as a typed value, without converting between kinds.
 * The optional readers share one helper that sorts a field into missing, wrong or usable, and then
 * unwrap what it returns. requiredText makes its own check, because there a missing field is a
 * failure too.
 */
#include "hub_record.h"

#include "hub_errors.h"

namespace hub_record {

namespace {

TypeError mismatch(const QString& key, const QJsonValue& value, const char* kindName)
{
    return TypeError(mismatchText(key, kindOf(value), QLatin1String(kindName)));
}

// The field when it holds `kind`; none when absent or null; TypeError otherwise.
std::optional<QJsonValue> field(const QJsonObject& record, const QString& key, QJsonValue::Type kind,
                                const char* kindName)
{
    // A missing key reads as Undefined, which is distinct from a JSON null, so both are tested.
    const QJsonValue value = record.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.type() != kind)
        throw mismatch(key, value, kindName);
    return value;
}

} // namespace

QString requiredText(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    // Undefined and null fail this test as well, so a missing "id" raises: The hub's "id" is
    // absent, not a text.
    if (!value.isString())
        throw mismatch(key, value, "a text");
    return value.toString();
}

std::optional<QString> text(const QJsonObject& record, const QString& key)
{
    const auto value = field(record, key, QJsonValue::String, "a text");
    return value ? std::optional(value->toString()) : std::nullopt;
}

std::optional<double> number(const QJsonObject& record, const QString& key)
{
    const auto value = field(record, key, QJsonValue::Double, "a number");
    // Tests presence, not the number: a field holding 0 returns 0, not none.
    return value ? std::optional(value->toDouble()) : std::nullopt;
}

std::optional<QJsonArray> list(const QJsonObject& record, const QString& key)
{
    const auto value = field(record, key, QJsonValue::Array, "a list");
    return value ? std::optional(value->toArray()) : std::nullopt;
}

std::optional<QJsonObject> object(const QJsonObject& record, const QString& key)
{
    const auto value = field(record, key, QJsonValue::Object, "an object");
    return value ? std::optional(value->toObject()) : std::nullopt;
}

bool isTrue(const QJsonObject& record, const QString& key)
{
    // Equality compares kinds before values, so nothing is converted.
    return record.value(key) == QJsonValue(true);
}

QString kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a truth value");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("absent");
}

QString mismatchText(const QString& key, const QString& found, const QString& wanted)
{
    // One call with three texts fills the places in a single pass, so a key that itself contains
    // "%2" stays intact.
    return QStringLiteral("The hub's \"%1\" is %2, not %3").arg(key, found, wanted);
}

} // namespace hub_record
