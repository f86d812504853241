#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The records of the hub's list replies, read from the reply's bytes by simdjson into
// compact rows: per kind, the fields the console shows and the ids its actions send,
// nothing else of the record. simdjson's document parser, which picks the machine's
// fastest instructions when it runs; its on-demand reader is fixed when the console is
// compiled, to the portable scalar one here, and took twice as long.
namespace hub_rows {

// A field as the console shows it: a text as it is, a number in decimal, a truth value
// as "true" or "false"; none when the field is absent, null, a list or an object.
using Shown = std::optional<QString>;

// A shown field of a row in a list's texts, which its list's `text` gives; none when
// `size` is negative. The rows of a long list hold their texts end to end in one block
// of the list's, not a string each.
struct Text {
    quint32 offset = 0;
    qint32 size = -1;
};

// How a record is told from the others and what its actions send.
template <class Field>
struct IdOf {
    Field segment; // ready to stand as one path segment; none: nothing to send
    Field key; // the field as shown, for finding the record again after a reload
};

// A sign-up that waits for approval; its id is a whole number. Sign-ups are few and are
// kept apart from their list (the sign-up notice names them): each holds its own texts.
struct Signup {
    IdOf<Shown> id;
    Shown displayName, username, createdAt;
};

// A registered user; its id is a whole number or a short text.
struct User {
    IdOf<Text> id;
    Text displayName, username, fileCount;
    bool listed = true; // false for an administrator ("role" is the text "admin")
};

struct File {
    IdOf<Text> id;
    Text filename, ownerName;
    // Whole bytes, held at the ends of the signed 64-bit range; absent or null is 0,
    // none is a "file_size" that is not a number.
    std::optional<qint64> size = 0;
    bool locked = false; // "is_locked" is the number 1
};

// A lock, told by its file's id, a whole number.
struct Lock {
    IdOf<Text> id;
    Text filename, lockedByName, durationMinutes;
};

struct LogEntry {
    IdOf<Text> id;
    Text timestamp, description;
    Text eventType; // only when it is a text
};

// A list of rows in the hub's order. Shared, never changed once made: loads that repeat
// a reply hold the same rows. The rows and their texts go together, when the last share
// of either goes; a long list read by `read` is freed on a worker thread.
template <class Row>
struct List {
    std::shared_ptr<const std::vector<Row>> rows = std::make_shared<const std::vector<Row>>();
    // The rows' texts end to end; none: the rows hold no Text.
    std::shared_ptr<const QString> texts = {};
    // The rows a tab lists, where the kind leaves some out (users: not administrators);
    // none: all of them.
    std::shared_ptr<const std::vector<qsizetype>> listed = {};
    // Every row's id as shown (none as an empty text), where the kind needs them as a
    // set (sign-ups: which are new); none: not made.
    std::shared_ptr<const QSet<QString>> keys = {};

    qsizetype size() const { return qsizetype(rows->size()); }
    bool isEmpty() const { return rows->empty(); }
    const Row& operator[](qsizetype index) const { return (*rows)[size_t(index)]; }
    auto begin() const { return rows->cbegin(); }
    auto end() const { return rows->cend(); }

    // A field of one of these rows as shown.
    Shown text(Text field) const
    {
        return field.size < 0 ? Shown() : Shown(QStringView(*texts).sliced(field.offset, field.size).toString());
    }
    // A field a row holds itself, as it is.
    const Shown& text(const Shown& field) const { return field; }
};

// A list reply read into rows. When the list is of another kind than a list, `list` is
// empty and `wrongKind` holds the failure's text, for the load to raise at its step.
template <class Row>
struct ListReply {
    List<Row> list;
    std::optional<QString> wrongKind;
    // What holding the reply costs, about: its bytes, as they were received, and its
    // rows (each text in UTF-16, no more than twice its bytes).
    qint64 bytes = 0;
};

// The list under `key` of a reply's top-level object; an absent or null key gives no
// rows, an entry that is not an object a row of empty fields. Raises FormatError or
// TypeError, with the texts http_reply::parseObject gives, for bytes that are not
// strict UTF-8 JSON or not an object. Each kind instantiated in hub_rows.cpp.
template <class Row>
ListReply<Row> read(const QByteArray& body, QLatin1StringView key);

// Gives back the buffers the parsers keep between replies; the next reply makes them
// anew.
void releaseParsers();

// The text form of a JSON number, as a row shows it: a whole number of at most 2^53 in
// magnitude in decimal (`exact` when the reader kept it), any other the shortest text
// that reads back as the same double.
QString decimalText(double number, std::optional<qint64> exact = std::nullopt);

// The number as an id: a whole number of at most 2^53 in magnitude.
std::optional<qint64> wholeId(double number, std::optional<qint64> exact = std::nullopt);

// The longest text id that makes a path segment; the hub's ids are short.
inline constexpr qsizetype kMaxIdLength = 256;

// A text id percent-encoded as one path segment; none when it cannot be one (empty,
// "." or "..", longer than kMaxIdLength).
std::optional<QString> textSegment(const QString& text);

} // namespace hub_rows
