#include "hub_rows.h"

#include "core/heap.h"
#include "core/thread_handoff.h"
#include "http_reply.h"
#include "hub_errors.h"
#include "hub_record.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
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

// Where a kind's shown fields go: into texts of the rows' own (Shown), or end to end
// into one block of the list's (Text). Both take a field's text as UTF-8 or UTF-16.
class OwnTexts {
public:
    using Field = Shown;
    explicit OwnTexts(qsizetype /*replyBytes*/) {}
    Field add(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
    Field add(const QString& text) { return text; }
    const QString& text(const Field& field) const { return *field; }
};

class TextBlock {
public:
    using Field = Text;
    // A reply is mostly its texts: about as many UTF-16 units as it has bytes.
    explicit TextBlock(qsizetype replyBytes) : _texts(replyBytes, Qt::Uninitialized) {}

    Field add(std::string_view utf8)
    {
        // UTF-8 never takes more UTF-16 units than it has bytes. ASCII, most of a hub's
        // texts, is widened here: Qt's decoder costs more than that on short texts.
        QChar* const start = room(qsizetype(utf8.size()));
        QChar* end = start;
        for (const char byte : utf8) {
            if (byte & 0x80) {
                end = _decoder.appendToBuffer(start, QByteArrayView(utf8.data(), qsizetype(utf8.size())));
                break;
            }
            *end++ = QLatin1Char(byte);
        }
        return placed(start, end);
    }
    Field add(const QString& text)
    {
        QChar* const start = room(text.size());
        return placed(start, std::copy(text.cbegin(), text.cend(), start));
    }
    QString text(Field field) const { return QStringView(_texts).sliced(field.offset, field.size).toString(); }
    QString take()
    {
        _texts.truncate(_size);
        _texts.squeeze();
        return std::move(_texts);
    }

private:
    // Room for `units` more after the texts so far, growing the block by half at least.
    QChar* room(qsizetype units)
    {
        if (_texts.size() - _size < units)
            _texts.resize(std::max(_size + units, _size + _size / 2));
        return _texts.data() + _size;
    }
    Field placed(const QChar* start, const QChar* end)
    {
        const auto offset = quint32(start - _texts.constData());
        _size = end - _texts.constData();
        return {offset, qint32(end - start)};
    }

    QString _texts; // the texts so far, then room
    qsizetype _size = 0;
    QStringDecoder _decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

template <class Texts>
typename Texts::Field shown(dom::element element, Texts& texts)
{
    const Type type = element.type();
    if (type == Type::STRING)
        return texts.add(element.get_string().value_unsafe());
    if (isNumber(type)) {
        const Number value = number(element);
        if (value.exact && isExactWholeNumber(value.value)) {
            // The common case, without a string of its own: what decimalText gives.
            char digits[24];
            const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), *value.exact);
            return texts.add(std::string_view(digits, size_t(end.ptr - digits)));
        }
        return texts.add(decimalText(value.value, value.exact));
    }
    if (type == Type::BOOL)
        return texts.add(element.get_bool().value_unsafe() ? std::string_view("true") : std::string_view("false"));
    return {};
}

// The id's shown text is also its segment when it is a whole number; a text, when
// `texts` ask for it, is encoded as one.
template <class Texts>
IdOf<typename Texts::Field> id(dom::element element, Texts& texts, bool textIds)
{
    IdOf<typename Texts::Field> id{{}, shown(element, texts)};
    if (isNumber(element.type())) {
        const Number value = number(element);
        if (wholeId(value.value, value.exact))
            id.segment = id.key;
    } else if (textIds && element.type() == Type::STRING) {
        if (const std::optional<QString> segment = textSegment(texts.text(id.key)))
            id.segment = texts.add(*segment);
    }
    return id;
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
void assign(Signup& row, std::string_view key, dom::element value, OwnTexts& texts)
{
    if (key == "id")
        row.id = id(value, texts, false);
    else if (key == "display_name")
        row.displayName = shown(value, texts);
    else if (key == "username")
        row.username = shown(value, texts);
    else if (key == "created_at")
        row.createdAt = shown(value, texts);
}

void assign(User& row, std::string_view key, dom::element value, TextBlock& texts)
{
    if (key == "id")
        row.id = id(value, texts, true);
    else if (key == "display_name")
        row.displayName = shown(value, texts);
    else if (key == "username")
        row.username = shown(value, texts);
    else if (key == "file_count")
        row.fileCount = shown(value, texts);
    else if (key == "role")
        row.listed = !(value.type() == Type::STRING && value.get_string().value_unsafe() == "admin");
}

void assign(File& row, std::string_view key, dom::element value, TextBlock& texts)
{
    if (key == "id")
        row.id = id(value, texts, false);
    else if (key == "filename")
        row.filename = shown(value, texts);
    else if (key == "owner_name")
        row.ownerName = shown(value, texts);
    else if (key == "file_size")
        row.size = byteCount(value);
    else if (key == "is_locked")
        row.locked = isNumber(value.type()) && number(value).value == 1;
}

void assign(Lock& row, std::string_view key, dom::element value, TextBlock& texts)
{
    if (key == "file_id")
        row.id = id(value, texts, false);
    else if (key == "filename")
        row.filename = shown(value, texts);
    else if (key == "locked_by_name")
        row.lockedByName = shown(value, texts);
    else if (key == "duration_minutes")
        row.durationMinutes = shown(value, texts);
}

void assign(LogEntry& row, std::string_view key, dom::element value, TextBlock& texts)
{
    if (key == "id")
        row.id = id(value, texts, false);
    else if (key == "timestamp")
        row.timestamp = shown(value, texts);
    else if (key == "description")
        row.description = shown(value, texts);
    else if (key == "event_type")
        row.eventType = value.type() == Type::STRING ? shown(value, texts) : Text();
}

template <class Row, class Texts>
Row record(dom::element element, Texts& texts)
{
    Row row;
    if (element.type() != Type::OBJECT)
        return row;
    // Held before it is iterated: value_unsafe() of a temporary result would dangle.
    const dom::object object = element.get_object().value_unsafe();
    // A key given twice counts with its last value, as Qt's reader keeps it.
    for (const dom::key_value_pair member : object)
        assign(row, member.key, member.value, texts);
    return row;
}

// A list's rows and their texts, freed together.
template <class Row>
struct Held {
    std::vector<Row> rows;
    QString texts;
};

// Freeing a long list's texts takes milliseconds: not on the thread that drops it, which
// may be the UI thread. The heap keeps what a very long one took unless it is trimmed
// after.
struct FreeOffThread {
    template <class Row>
    void operator()(const Held<Row>* held) const
    {
        constexpr size_t kLong = 1000;
        // A list this long leaves tens of megabytes to give back.
        constexpr size_t kTrimAfter = 50000;
        if (held->rows.size() < kLong || !QCoreApplication::instance()) {
            delete held;
            return;
        }
        // Made before the hand-off, so that the worker reads nothing written after it.
        std::function<void()> free = [held] {
            thread_handoff::takeOver();
            const bool trim = held->rows.size() >= kTrimAfter;
            delete held;
            if (trim)
                heap::trim();
        };
        thread_handoff::handOff();
        QThreadPool::globalInstance()->start(std::move(free));
    }
};

template <class Row>
ListReply<Row> readObject(dom::object object, std::string_view listKey, qsizetype bytes)
{
    using Texts = std::conditional_t<std::is_same_v<Row, Signup>, OwnTexts, TextBlock>;
    ListReply<Row> reply;
    std::vector<Row> rows;
    Texts texts(bytes);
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
                rows.push_back(record<Row>(item, texts));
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
    auto* held = new Held<Row>{std::move(rows), {}};
    if constexpr (std::is_same_v<Texts, TextBlock>)
        held->texts = texts.take();
    const std::shared_ptr<const Held<Row>> shared(held, FreeOffThread{});
    reply.list.rows = std::shared_ptr<const std::vector<Row>>(shared, &held->rows);
    if constexpr (std::is_same_v<Texts, TextBlock>)
        reply.list.texts = std::shared_ptr<const QString>(shared, &held->texts);
    return reply;
}

// Parsers kept between replies, so that the replies of a load, and of the loads of a
// burst, parse into buffers whose pages are already in. A parser that read a long reply
// is not kept: it would hold tens of megabytes.
class Parsers {
public:
    // A parser of the pool's, or a new one; back to the pool when it is dropped.
    class Lent {
        Q_DISABLE_COPY_MOVE(Lent)
    public:
        explicit Lent(Parsers& pool) : _pool(pool), _parser(pool.take()) {}
        ~Lent() { _pool.give(std::move(_parser)); }
        dom::parser& operator*() const { return *_parser; }

    private:
        Parsers& _pool;
        std::unique_ptr<dom::parser> _parser;
    };

    void release()
    {
        std::vector<std::unique_ptr<dom::parser>> idle;
        const std::lock_guard lock(_mutex);
        idle.swap(_idle);
    }

private:
    // The longest reply, in bytes, whose parser is kept: a users or files list of about
    // 25,000 records.
    static constexpr size_t kMaxKeptCapacity = size_t(4) * 1024 * 1024;

    std::unique_ptr<dom::parser> take()
    {
        const std::lock_guard lock(_mutex);
        if (_idle.empty())
            return std::make_unique<dom::parser>();
        std::unique_ptr<dom::parser> parser = std::move(_idle.back());
        _idle.pop_back();
        return parser;
    }
    void give(std::unique_ptr<dom::parser> parser)
    {
        if (parser->capacity() > kMaxKeptCapacity)
            return;
        const std::lock_guard lock(_mutex);
        _idle.push_back(std::move(parser));
    }

    std::mutex _mutex; // seen by ThreadSanitizer, unlike QMutex
    std::vector<std::unique_ptr<dom::parser>> _idle;
};

Parsers& parsers()
{
    // Never destroyed: the thread pool's workers may still parse, or release it, while
    // the program's statics go at exit.
    static Parsers* const pool = new Parsers;
    return *pool;
}

} // namespace

template <class Row>
ListReply<Row> read(const QByteArray& body, QLatin1StringView key)
{
    // Into the parser's own copy of the reply, padded for its reads ahead.
    const Parsers::Lent parser(parsers());
    dom::element root;
    const simdjson::error_code error = (*parser).parse(body.constData(), size_t(body.size())).get(root);
    if (!error && root.type() == Type::OBJECT) {
        const dom::object object = root.get_object().value_unsafe();
        ListReply<Row> reply = readObject<Row>(object, std::string_view(key.data(), size_t(key.size())), body.size());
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

void releaseParsers()
{
    parsers().release();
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
