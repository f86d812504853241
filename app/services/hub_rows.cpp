#include "hub_rows.h"

#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QUrl>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace hub_rows {

namespace {

namespace od = simdjson::ondemand;

// Any fault of simdjson's; the reply is then read again by Qt's reader for its text.
struct Malformed {
    simdjson::error_code error;
};

template <class T>
T take(simdjson::simdjson_result<T>&& result)
{
    T value;
    if (const simdjson::error_code error = std::move(result).get(value))
        throw Malformed{error};
    return value;
}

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

struct Number {
    double value;
    std::optional<qint64> exact; // when the text is a whole number within qint64
};

Number number(od::value& value)
{
    const std::string_view token = value.raw_json_token();
    const double number = take(value.get_double());
    // The token is valid JSON now: a whole number is digits, after a minus sign.
    int64_t exact = 0;
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, exact);
    const bool whole = error == std::errc() && (stop == end || (*stop != '.' && *stop != 'e' && *stop != 'E'));
    return {number, whole ? std::optional(qint64(exact)) : std::nullopt};
}

// Reads a value no row needs, so that a fault anywhere in the reply fails it as
// Qt's reader would.
void check(od::value value)
{
    switch (take(value.type())) {
    case od::json_type::array:
        for (auto item : take(value.get_array()))
            check(take(std::move(item)));
        break;
    case od::json_type::object:
        for (auto field : take(value.get_object())) {
            take(field.unescaped_key());
            check(take(field.value()));
        }
        break;
    case od::json_type::number: number(value); break;
    case od::json_type::string: take(value.get_string()); break;
    case od::json_type::boolean: take(value.get_bool()); break;
    case od::json_type::null:
        if (!take(value.is_null()))
            throw Malformed{simdjson::N_ATOM_ERROR};
        break;
    }
}

// The kind's name in failure texts, as hub_record::kindOf names Qt's values.
QString kindName(od::json_type type)
{
    switch (type) {
    case od::json_type::array: return QStringLiteral("a list");
    case od::json_type::object: return QStringLiteral("an object");
    case od::json_type::number: return QStringLiteral("a number");
    case od::json_type::string: return QStringLiteral("a text");
    case od::json_type::boolean: return QStringLiteral("a truth value");
    case od::json_type::null: break;
    }
    return QStringLiteral("null");
}

// The value, read whatever its kind.
struct Field {
    od::json_type type = od::json_type::null;
    QString text; // a text
    Number numeric = {}; // a number
    bool truth = false; // a truth value
};

Field field(od::value value)
{
    Field result;
    result.type = take(value.type());
    switch (result.type) {
    case od::json_type::string: result.text = utf8(take(value.get_string())); break;
    case od::json_type::number: result.numeric = number(value); break;
    case od::json_type::boolean: result.truth = take(value.get_bool()); break;
    default: check(value); break;
    }
    return result;
}

Shown shown(const Field& field)
{
    switch (field.type) {
    case od::json_type::string: return field.text;
    case od::json_type::number: return decimalText(field.numeric.value, field.numeric.exact);
    case od::json_type::boolean: return field.truth ? QStringLiteral("true") : QStringLiteral("false");
    default: return std::nullopt;
    }
}

std::optional<QString> wholeSegment(const Field& field)
{
    if (field.type != od::json_type::number)
        return std::nullopt;
    const std::optional<qint64> id = wholeId(field.numeric.value, field.numeric.exact);
    return id ? std::optional(QString::number(*id)) : std::nullopt;
}

Id wholeNumberId(const Field& field)
{
    return {wholeSegment(field), shown(field)};
}

Id segmentId(const Field& field)
{
    std::optional<QString> segment = wholeSegment(field);
    if (!segment && field.type == od::json_type::string)
        segment = textSegment(field.text);
    return {std::move(segment), shown(field)};
}

std::optional<qint64> byteCount(const Field& field)
{
    if (field.type == od::json_type::null)
        return 0;
    if (field.type != od::json_type::number)
        return std::nullopt;
    // A fraction of a byte is dropped; a count beyond the signed 64-bit range is held at its end.
    if (field.numeric.exact)
        return field.numeric.exact;
    const double bytes = std::trunc(field.numeric.value);
    if (bytes >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (bytes <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(bytes);
}

// Each kind's fields; a key no row needs is read only to be checked.
void assign(Signup& row, std::string_view key, od::value value)
{
    if (key == "id")
        row.id = wholeNumberId(field(value));
    else if (key == "display_name")
        row.displayName = shown(field(value));
    else if (key == "username")
        row.username = shown(field(value));
    else if (key == "created_at")
        row.createdAt = shown(field(value));
    else
        check(value);
}

void assign(User& row, std::string_view key, od::value value)
{
    if (key == "id") {
        row.id = segmentId(field(value));
    } else if (key == "display_name") {
        row.displayName = shown(field(value));
    } else if (key == "username") {
        row.username = shown(field(value));
    } else if (key == "file_count") {
        row.fileCount = shown(field(value));
    } else if (key == "role") {
        const Field role = field(value);
        row.listed = !(role.type == od::json_type::string && role.text == QLatin1StringView("admin"));
    } else {
        check(value);
    }
}

void assign(File& row, std::string_view key, od::value value)
{
    if (key == "id") {
        row.id = wholeNumberId(field(value));
    } else if (key == "filename") {
        row.filename = shown(field(value));
    } else if (key == "owner_name") {
        row.ownerName = shown(field(value));
    } else if (key == "file_size") {
        row.size = byteCount(field(value));
    } else if (key == "is_locked") {
        const Field locked = field(value);
        row.locked = locked.type == od::json_type::number && locked.numeric.value == 1;
    } else {
        check(value);
    }
}

void assign(Lock& row, std::string_view key, od::value value)
{
    if (key == "file_id")
        row.id = wholeNumberId(field(value));
    else if (key == "filename")
        row.filename = shown(field(value));
    else if (key == "locked_by_name")
        row.lockedByName = shown(field(value));
    else if (key == "duration_minutes")
        row.durationMinutes = shown(field(value));
    else
        check(value);
}

void assign(LogEntry& row, std::string_view key, od::value value)
{
    if (key == "id") {
        row.id = wholeNumberId(field(value));
    } else if (key == "timestamp") {
        row.timestamp = shown(field(value));
    } else if (key == "description") {
        row.description = shown(field(value));
    } else if (key == "event_type") {
        Field type = field(value);
        row.eventType = type.type == od::json_type::string ? std::move(type.text) : QString();
    } else {
        check(value);
    }
}

template <class Row>
Row record(od::value value)
{
    Row row;
    if (take(value.type()) != od::json_type::object) {
        check(value);
        return row;
    }
    // A key given twice counts with its last value, as Qt's reader keeps it.
    for (auto member : take(value.get_object())) {
        const std::string_view key = take(member.unescaped_key());
        assign(row, key, take(member.value()));
    }
    return row;
}

template <class Row>
ListReply<Row> readDocument(od::document& document, std::string_view listKey)
{
    ListReply<Row> reply;
    std::vector<Row> rows;
    for (auto member : take(document.get_object())) {
        const std::string_view key = take(member.unescaped_key());
        od::value value = take(member.value());
        if (key != listKey) {
            check(value);
            continue;
        }
        rows.clear();
        reply.wrongKind.reset();
        const od::json_type type = take(value.type());
        if (type == od::json_type::array) {
            for (auto item : take(value.get_array()))
                rows.push_back(record<Row>(take(std::move(item))));
        } else if (type != od::json_type::null) {
            check(value);
            reply.wrongKind = hub_record::mismatchText(utf8(listKey), kindName(type), QStringLiteral("a list"));
        } else if (!take(value.is_null())) {
            throw Malformed{simdjson::N_ATOM_ERROR};
        }
    }
    // Nothing but white space may follow the object.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw Malformed{simdjson::TRAILING_CONTENT};
    if constexpr (requires(Row row) { row.listed; }) {
        std::vector<qsizetype> listed;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].listed)
                listed.push_back(qsizetype(i));
        if (listed.size() < rows.size())
            reply.list.listed = std::make_shared<const std::vector<qsizetype>>(std::move(listed));
    }
    reply.list.rows = std::make_shared<const std::vector<Row>>(std::move(rows));
    return reply;
}

} // namespace

template <class Row>
ListReply<Row> read(const QByteArray& body, QLatin1StringView key)
{
    thread_local od::parser parser;
    // simdjson reads a little past the end: the bytes are copied unless the buffer has room.
    const size_t size = size_t(body.size());
    std::optional<simdjson::padded_string> copy;
    simdjson::padded_string_view bytes(body.constData(), size, size_t(body.capacity()));
    if (size_t(body.capacity()) < size + simdjson::SIMDJSON_PADDING) {
        copy.emplace(body.constData(), size);
        bytes = simdjson::padded_string_view(*copy);
    }
    simdjson::error_code error = simdjson::SUCCESS;
    try {
        od::document document = take(parser.iterate(bytes));
        return readDocument<Row>(document, std::string_view(key.data(), size_t(key.size())));
    } catch (const Malformed& malformed) {
        error = malformed.error;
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
