/*
 * Parses JSON with one simdjson DOM parser and, where an object is wanted, copies the document
 * into Qt's JSON types by recursion between toObject and value. Elements point into memory that
 * the next parse reuses, so the copy is finished before returning. The parser is shared without a
 * lock, so calls must not overlap on different threads.
 */
#include "simdjson_reply.h"

#include <QJsonArray>

#include <simdjson.h>

namespace simdjson_reply {

namespace {

simdjson::dom::parser& parser()
{
    // Kept between calls so that its buffers are reused instead of allocated for every reply.
    static simdjson::dom::parser instance;
    return instance;
}

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

QJsonValue value(simdjson::dom::element element);

QJsonObject toObject(simdjson::dom::object from)
{
    QJsonObject to;
    for (const auto field : from)
        to.insert(text(field.key), value(field.value));
    return to;
}

// The switch has settled the type before a getter runs, so the getter cannot fail and its error
// needs no check.
QJsonValue value(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    // Each result is held before it is used: value_unsafe() on a temporary dangles.
    switch (element.type()) {
    case Type::OBJECT: {
        const simdjson::dom::object from = element.get_object().value_unsafe();
        return toObject(from);
    }
    case Type::ARRAY: {
        const simdjson::dom::array from = element.get_array().value_unsafe();
        QJsonArray to;
        for (const auto item : from)
            to.append(value(item));
        return to;
    }
    case Type::STRING: return text(element.get_string().value_unsafe());
    case Type::INT64: return qint64(element.get_int64().value_unsafe());
    // simdjson gives this type only to integers above the qint64 range, so they go in as doubles,
    // rounded: 18446744073709551615 becomes about 1.8446744073709552e19.
    case Type::UINT64: return double(element.get_uint64().value_unsafe());
    case Type::DOUBLE: return element.get_double().value_unsafe();
    case Type::BOOL: return element.get_bool().value_unsafe();
    case Type::NULL_VALUE: break;
    }
    return QJsonValue::Null;
}

} // namespace

bool parses(const QByteArray& body)
{
    return !parser().parse(body.constData(), size_t(body.size())).error();
}

std::optional<QJsonObject> object(const QByteArray& body)
{
    simdjson::dom::object root;
    // The error covers both bytes that do not parse and a root that is no object, such as [1].
    if (parser().parse(body.constData(), size_t(body.size())).get(root))
        return std::nullopt;
    return toObject(root);
}

} // namespace simdjson_reply
