#include "hub_rows.h"

#include "core/heap.h"
#include "core/thread_handoff.h"
#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

#include <simdjson.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace hub_rows {

namespace {

namespace dom = simdjson::dom;
using Type = dom::element_type;

QString utf8(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The largest magnitude up to which every whole number is exact in a double.
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

bool isExactWholeNumber(double number)
{
    return std::floor(number) == number && std::fabs(number) <= kExactIntegers;
}

bool isNumber(Type type)
{
    return type == Type::INT64 || type == Type::UINT64 || type == Type::DOUBLE;
}

// A number's value; `exact` when it is a whole number within qint64.
struct Number {
    double value;
    std::optional<qint64> exact;
};

// Each getter is called only on an element of its kind, which cannot fail.
Number number(dom::element element)
{
    switch (element.type()) {
    case Type::INT64: {
        const int64_t exact = element.get_int64().value_unsafe();
        return {double(exact), qint64(exact)};
    }
    case Type::UINT64: return {double(element.get_uint64().value_unsafe()), std::nullopt};
    default: return {element.get_double().value_unsafe(), std::nullopt};
    }
}

QString text(dom::element element)
{
    return utf8(element.get_string().value_unsafe());
}

// The kind's name in failure texts, as hub_record::kindOf names Qt's values.
QString kindName(Type type)
{
    switch (type) {
    case Type::ARRAY: return QStringLiteral("a list");
    case Type::OBJECT: return QStringLiteral("an object");
    case Type::INT64:
    case Type::UINT64:
    case Type::DOUBLE: return QStringLiteral("a number");
    case Type::STRING: return QStringLiteral("a text");
    case Type::BOOL: return QStringLiteral("a truth value");
    case Type::NULL_VALUE: break;
    }
    return QStringLiteral("null");
}

Shown shown(dom::element element)
{
    const Type type = element.type();
    if (type == Type::STRING)
        return text(element);
    if (isNumber(type)) {
        const Number value = number(element);
        return decimalText(value.value, value.exact);
    }
    if (type == Type::BOOL)
        return element.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

// A whole number's segment is its shown text, shared.
std::optional<QString> wholeSegment(dom::element element, const Shown& shownText)
{
    if (!isNumber(element.type()))
        return std::nullopt;
    const Number value = number(element);
    return wholeId(value.value, value.exact) ? shownText : std::nullopt;
}

Id wholeNumberId(dom::element element)
{
    Shown key = shown(element);
    return {wholeSegment(element, key), std::move(key)};
}

Id segmentId(dom::element element)
{
    Shown key = shown(element);
    std::optional<QString> segment = wholeSegment(element, key);
    if (!segment && element.type() == Type::STRING)
        segment = textSegment(*key);
    return {std::move(segment), std::move(key)};
}

std::optional<qint64> byteCount(dom::element element)
{
    if (element.type() == Type::NULL_VALUE)
        return 0;
    if (!isNumber(element.type()))
        return std::nullopt;
    const Number value = number(element);
    // A fraction of a byte is dropped; a count beyond the signed 64-bit range is held at its end.
    if (value.exact)
        return value.exact;
    const double bytes = std::trunc(value.value);
    if (bytes >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (bytes <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(bytes);
}

// Each kind's fields; the others are not looked at.
void assign(Signup& row, std::string_view key, dom::element value)
{
    if (key == "id")
        row.id = wholeNumberId(value);
    else if (key == "display_name")
        row.displayName = shown(value);
    else if (key == "username")
        row.username = shown(value);
    else if (key == "created_at")
        row.createdAt = shown(value);
}

void assign(User& row, std::string_view key, dom::element value)
{
    if (key == "id")
        row.id = segmentId(value);
    else if (key == "display_name")
        row.displayName = shown(value);
    else if (key == "username")
        row.username = shown(value);
    else if (key == "file_count")
        row.fileCount = shown(value);
    else if (key == "role")
        row.listed = !(value.type() == Type::STRING && value.get_string().value_unsafe() == "admin");
}

void assign(File& row, std::string_view key, dom::element value)
{
    if (key == "id")
        row.id = wholeNumberId(value);
    else if (key == "filename")
        row.filename = shown(value);
    else if (key == "owner_name")
        row.ownerName = shown(value);
    else if (key == "file_size")
        row.size = byteCount(value);
    else if (key == "is_locked")
        row.locked = isNumber(value.type()) && number(value).value == 1;
}

void assign(Lock& row, std::string_view key, dom::element value)
{
    if (key == "file_id")
        row.id = wholeNumberId(value);
    else if (key == "filename")
        row.filename = shown(value);
    else if (key == "locked_by_name")
        row.lockedByName = shown(value);
    else if (key == "duration_minutes")
        row.durationMinutes = shown(value);
}

void assign(LogEntry& row, std::string_view key, dom::element value)
{
    if (key == "id")
        row.id = wholeNumberId(value);
    else if (key == "timestamp")
        row.timestamp = shown(value);
    else if (key == "description")
        row.description = shown(value);
    else if (key == "event_type")
        row.eventType = value.type() == Type::STRING ? text(value) : QString();
}

template <class Row>
Row record(dom::element element)
{
    Row row;
    if (element.type() != Type::OBJECT)
        return row;
    // Held before it is iterated: value_unsafe() of a temporary result would dangle.
    const dom::object object = element.get_object().value_unsafe();
    // A key given twice counts with its last value, as Qt's reader keeps it.
    for (const dom::key_value_pair member : object)
        assign(row, member.key, member.value);
    return row;
}

// Freeing a long list's texts takes milliseconds: not on the thread that drops it, which
// may be the UI thread. The heap keeps what a very long one took unless it is trimmed
// after.
struct FreeOffThread {
    template <class Row>
    void operator()(const std::vector<Row>* rows) const
    {
        constexpr size_t kLong = 1000;
        // A list this long leaves tens of megabytes to give back.
        constexpr size_t kTrimAfter = 50000;
        if (rows->size() < kLong || !QCoreApplication::instance()) {
            delete rows;
            return;
        }
        // Made before the hand-off, so that the worker reads nothing written after it.
        std::function<void()> free = [rows] {
            thread_handoff::takeOver();
            const bool trim = rows->size() >= kTrimAfter;
            delete rows;
            if (trim)
                heap::trim();
        };
        thread_handoff::handOff();
        QThreadPool::globalInstance()->start(std::move(free));
    }
};

template <class Row>
ListReply<Row> readObject(dom::object object, std::string_view listKey)
{
    ListReply<Row> reply;
    std::vector<Row> rows;
    for (const dom::key_value_pair member : object) {
        if (member.key != listKey)
            continue;
        rows.clear();
        reply.wrongKind.reset();
        const Type type = member.value.type();
        if (type == Type::ARRAY) {
            const dom::array list = member.value.get_array().value_unsafe();
            rows.reserve(list.size());
            for (const dom::element item : list)
                rows.push_back(record<Row>(item));
        } else if (type != Type::NULL_VALUE) {
            reply.wrongKind = hub_record::mismatchText(utf8(listKey), kindName(type), QStringLiteral("a list"));
        }
    }
    if constexpr (requires(Row row) { row.listed; }) {
        std::vector<qsizetype> listed;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].listed)
                listed.push_back(qsizetype(i));
        if (listed.size() < rows.size())
            reply.list.listed = std::make_shared<const std::vector<qsizetype>>(std::move(listed));
    }
    if constexpr (std::is_same_v<Row, Signup>) {
        auto keys = std::make_shared<QSet<QString>>();
        keys->reserve(qsizetype(rows.size()));
        for (const Signup& row : rows)
            keys->insert(row.id.key.value_or(QString()));
        reply.list.keys = std::move(keys);
    }
    reply.list.rows = std::shared_ptr<const std::vector<Row>>(new std::vector<Row>(std::move(rows)), FreeOffThread{});
    return reply;
}

} // namespace

template <class Row>
ListReply<Row> read(const QByteArray& body, QLatin1StringView key)
{
    // A parser of its own: its buffers, the size of the reply, go back when it is done.
    dom::parser parser;
    dom::element root;
    const simdjson::error_code error = parser.parse(body.constData(), size_t(body.size())).get(root);
    if (!error && root.type() == Type::OBJECT) {
        const dom::object object = root.get_object().value_unsafe();
        ListReply<Row> reply = readObject<Row>(object, std::string_view(key.data(), size_t(key.size())));
        reply.bytes = 3 * qint64(body.size()) + qint64(reply.list.rows->size() * sizeof(Row));
        return reply;
    }
    // Qt's reader names the fault as every other reply's. It lets some through that
    // JSON forbids ("1.", "\q"): those keep simdjson's own words.
    http_reply::parseObject(body);
    throw FormatError(QStringLiteral("Reply is not JSON: %1").arg(QLatin1StringView(simdjson::error_message(error))));
}

template ListReply<Signup> read<Signup>(const QByteArray&, QLatin1StringView);
template ListReply<User> read<User>(const QByteArray&, QLatin1StringView);
template ListReply<File> read<File>(const QByteArray&, QLatin1StringView);
template ListReply<Lock> read<Lock>(const QByteArray&, QLatin1StringView);
template ListReply<LogEntry> read<LogEntry>(const QByteArray&, QLatin1StringView);

QString decimalText(double number, std::optional<qint64> exact)
{
    if (isExactWholeNumber(number))
        return QString::number(exact.value_or(qint64(number)));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

std::optional<qint64> wholeId(double number, std::optional<qint64> exact)
{
    if (!isExactWholeNumber(number))
        return std::nullopt;
    // A reader that keeps integers exactly may hold one just beyond 2^53 that reads as 2^53 in double.
    const qint64 id = exact.value_or(qint64(number));
    if (id > qint64(kExactIntegers) || id < -qint64(kExactIntegers))
        return std::nullopt;
    return id;
}

std::optional<QString> textSegment(const QString& text)
{
    // "." and ".." are path steps, not names, even when encoded; an empty segment names
    // the collection itself.
    if (text.isEmpty() || text.size() > kMaxIdLength || text == QLatin1String(".") || text == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace hub_rows
