// The list replies read into rows: every field as a row shows it, the ids as the
// actions send them, and every fault of the reply failing as the object reader fails.
#include "services/hub_errors.h"
#include "services/hub_rows.h"

#include <QtTest>

#include <limits>

using namespace hub_rows;

namespace {

// Stops the whole run on a wrong kind, because QVERIFY cannot be used in a function that returns a
// value: on failure it does a bare return.
template <class Row>
List<Row> rowsOf(const QByteArray& body, QLatin1StringView key)
{
    const ListReply<Row> reply = read<Row>(body, key);
    if (reply.wrongKind)
        qFatal("unexpected wrong kind: %s", qPrintable(*reply.wrongKind));
    return reply.list;
}

// A list of the one row, with the texts it reads from.
template <class Row>
List<Row> onlyRow(const QByteArray& record, QLatin1StringView key)
{
    // The record is pasted in as it is, so it must be valid JSON. For key "users" and record {}
    // the body is {"users":[{}]}.
    const List<Row> rows = rowsOf<Row>("{\"" + QByteArray(key.data(), key.size()) + "\":[" + record + "]}", key);
    if (rows.size() != 1)
        qFatal("expected one row of %s", record.constData());
    return rows;
}

// The failure a reply raises: its kind and text.
QString failureOf(const QByteArray& body)
{
    // A list of the wrong kind is not among these failures: read() reports it in wrongKind and
    // throws nothing, so it would give "none" here.
    try {
        read<User>(body, QLatin1StringView("users"));
    } catch (const FormatError& error) {
        return QStringLiteral("format: ") + error.text();
    } catch (const TypeError& error) {
        return QStringLiteral("type: ") + error.text();
    }
    return QStringLiteral("none");
}

} // namespace

// Holds no state; each test reads literal JSON, so no hub has to run.
class TestHubRows : public QObject {
    Q_OBJECT
private slots:
    // The texts are compared whole, offsets included, since they must equal those of the object
    // reader.
    void faultyRepliesFailAsTheObjectReaderFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("empty") << QByteArray() << "format: Reply is not JSON: illegal value at offset 0";
        // The body is 18 bytes long: 10 up to the opening bracket and 8 for the record. The offset
        // is where the text runs out.
        QTest::newRow("cut short") << QByteArray(R"({"users":[{"id":1})")
                                   << "format: Reply is not JSON: unterminated array at offset 18";
        // The encoding has its own message, without an offset, although the bad byte sits inside a
        // text.
        QTest::newRow("not UTF-8") << QByteArray("{\"users\":[{\"username\":\"\xff\"}]}")
                                   << "format: Reply is not valid UTF-8";
        // A list is sound JSON of the wrong type, hence the other error kind. The bare text in the
        // next row counts as a format fault instead.
        QTest::newRow("a list") << QByteArray("[]") << "type: Reply is a list, not a JSON object";
        QTest::newRow("a text") << QByteArray("\"users\"") << "format: Reply is not JSON: illegal value at offset 1";
        // The object fills offsets 0 to 11 and a blank follows at 12, so the second object begins
        // at 13.
        QTest::newRow("garbage after it")
            << QByteArray(R"({"users":[]} {})")
            << "format: Reply is not JSON: garbage at the end of the document at offset 13";
        // Faults where no row looks must fail the reply too.
        QTest::newRow("bad word in another key")
            << QByteArray(R"({"users":[],"total":tru})") << "format: Reply is not JSON: illegal value at offset 21";
        // The minus sign is at offset 26, and the fault is placed at the x after it.
        QTest::newRow("bad number in an unread field") << QByteArray(R"({"users":[{"id":1,"quota":-x}]})")
                                                       << "format: Reply is not JSON: illegal number at offset 27";
        // The escape begins at offset 25; its first digit that is not hexadecimal, the z, is at
        // 29. A fault must be noticed even in a nested value that no row takes.
        QTest::newRow("bad escape deep in an unread field")
            << QByteArray(R"({"users":[{"tags":[{"a":"\u00zz"}]}]})")
            << "format: Reply is not JSON: invalid escape sequence at offset 29";
        // JSON forbids these, Qt's reader lets them through.
        QTest::newRow("a number ending in a point")
            << QByteArray(R"({"users":[{"id":1.}]})") << "format: Reply is not JSON: Problem while parsing a number";
        // This is 2^64, one more than the largest unsigned 64-bit number. That largest number
        // itself reads well, as fieldsAreShownInTheirTextForm() shows.
        QTest::newRow("a whole number past 64 bits") << QByteArray(R"({"users":[{"id":18446744073709551616}]})")
                                                     << "format: Reply is not JSON: Problem while parsing a number";
        // The messages of these last rows carry no offset.
        QTest::newRow("an unknown escape") << QByteArray("{\"users\":[{\"a\":\"\\q\"}]}")
                                           << "format: Reply is not JSON: Problem while parsing a string";
    }
    void faultyRepliesFailAsTheObjectReaderFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(body), failure);
    }

    // Here the reply is sound JSON and just the wanted key holds something else, so read() returns
    // normally and describes the kind in wrongKind.
    void theListOfAnotherKindFailsAtItsStep_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("wrongKind");
        QTest::newRow("an object") << QByteArray(R"({"locks":{}})") << R"(The hub's "locks" is an object, not a list)";
        QTest::newRow("a number") << QByteArray(R"({"locks":3})") << R"(The hub's "locks" is a number, not a list)";
        QTest::newRow("a text") << QByteArray(R"({"locks":"[]"})") << R"(The hub's "locks" is a text, not a list)";
        QTest::newRow("a truth value") << QByteArray(R"({"locks":false})")
                                       << R"(The hub's "locks" is a truth value, not a list)";
        // With a repeated key the later value replaces the earlier: the list is ignored and the
        // object is reported.
        QTest::newRow("the last of two counts")
            << QByteArray(R"({"locks":[],"locks":{}})") << R"(The hub's "locks" is an object, not a list)";
    }
    void theListOfAnotherKindFailsAtItsStep()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, wrongKind);
        const ListReply<Lock> reply = read<Lock>(body, QLatin1StringView("locks"));
        // Both sides are optionals, so a missing message fails the comparison rather than being
        // dereferenced.
        QCOMPARE(reply.wrongKind, std::optional(wrongKind));
        QVERIFY(reply.list.isEmpty());
    }

    // Neither a missing key nor a null is a fault: the list is empty and wrongKind stays unset.
    void anAbsentOrNullListIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("absent") << QByteArray(R"({"users":[{"id":1}]})");
        QTest::newRow("null") << QByteArray(R"({"logs":null})");
        // The row of the first list must not survive when the second, empty one replaces it.
        QTest::newRow("the last of two counts") << QByteArray(R"({"logs":[{"id":1}],"logs":[]})");
    }
    void anAbsentOrNullListIsEmpty()
    {
        QFETCH(QByteArray, body);
        const ListReply<LogEntry> reply = read<LogEntry>(body, QLatin1StringView("logs"));
        QVERIFY(!reply.wrongKind);
        QVERIFY(reply.list.isEmpty());
    }

    // An entry that is not an object still takes up a row, with its fields unset, so row numbers
    // match positions in the reply.
    void rowsKeepTheHubsOrderAndEntriesThatAreNoRecords()
    {
        // The count, the extra field and its nested values are passed over; they must not disturb
        // the rows around them.
        const List<Signup> rows = rowsOf<Signup>(
            R"({"count":3,"pending":[{"display_name":"Ann"},7,{"display_name":"Bo","extra":{"x":[1,{}]}},null]})",
            QLatin1StringView("pending"));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].displayName, std::optional(QStringLiteral("Ann")));
        QCOMPARE(rows[1].displayName, std::nullopt);
        QCOMPARE(rows[2].displayName, std::optional(QStringLiteral("Bo")));
        QCOMPARE(rows[3].id.segment, std::nullopt);
    }

    // Every field a row shows, read as the rows show any kind of value.
    void fieldsAreShownInTheirTextForm_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<QString>>("shown");
        QTest::newRow("text") << QByteArray("\"Ann \\\"A\\\" é\"") << std::optional(QStringLiteral("Ann \"A\" é"));
        // An empty text is a value and differs from null, a list or an object, which give no text
        // at all.
        QTest::newRow("empty text") << QByteArray(R"("")") << std::optional(QString(""));
        // The two escapes are the halves of one surrogate pair and have to be joined into a single
        // character.
        QTest::newRow("escaped outside the plane")
            << QByteArray(R"("\ud83d\ude00")") << std::optional(QStringLiteral("😀"));
        QTest::newRow("whole number") << QByteArray("12") << std::optional(QStringLiteral("12"));
        // The decimal point does not matter when the value is whole: 12.0 and 12 look the same.
        QTest::newRow("whole number as a fraction") << QByteArray("12.0") << std::optional(QStringLiteral("12"));
        QTest::newRow("negative") << QByteArray("-3") << std::optional(QStringLiteral("-3"));
        QTest::newRow("fraction") << QByteArray("1.5") << std::optional(QStringLiteral("1.5"));
        QTest::newRow("exponent") << QByteArray("1e3") << std::optional(QStringLiteral("1000"));
        // A double cannot hold this number and would show 9007199254740992, so numbers written
        // whole must be kept as integers.
        QTest::newRow("2^53 + 1 exactly")
            << QByteArray("9007199254740993") << std::optional(QStringLiteral("9007199254740993"));
        // Long powers of ten switch to exponent form: 1e17 does, while 1e15 in
        // textsLongerThanTheReplyRead() still shows all its digits.
        QTest::newRow("beyond 2^53") << QByteArray("1e17") << std::optional(QStringLiteral("1e+17"));
        // Too large for a signed 64-bit integer, this one is shown as a double: 17 significant
        // digits, then zeros.
        QTest::newRow("the largest 64-bit count")
            << QByteArray("18446744073709551615") << std::optional(QStringLiteral("18446744073709552000"));
        QTest::newRow("true") << QByteArray("true") << std::optional(QStringLiteral("true"));
        QTest::newRow("false") << QByteArray("false") << std::optional(QStringLiteral("false"));
        QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
        QTest::newRow("a list") << QByteArray(R"(["Ann"])") << std::optional<QString>();
        QTest::newRow("an object") << QByteArray(R"({"name":"Ann"})") << std::optional<QString>();
    }
    void fieldsAreShownInTheirTextForm()
    {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<QString>, shown);
        const QLatin1StringView key("users");
        // The same value goes into two fields, one that normally holds text and one that normally
        // holds a number, because both have to take any kind of value.
        const List<User> user = onlyRow<User>(R"({"display_name":)" + value + R"(,"file_count":)" + value + "}", key);
        QCOMPARE(user.text(user[0].displayName), shown);
        QCOMPARE(user.text(user[0].fileCount), shown);
        const List<Lock> lock = onlyRow<Lock>(R"({"locked_by_name":)" + value + R"(,"duration_minutes":)" + value + "}",
                                              QLatin1StringView("locks"));
        QCOMPARE(lock.text(lock[0].lockedByName), shown);
        QCOMPARE(lock.text(lock[0].durationMinutes), shown);
        const List<LogEntry> entry = onlyRow<LogEntry>(R"({"timestamp":)" + value + R"(,"description":)" + value + "}",
                                                       QLatin1StringView("logs"));
        QCOMPARE(entry.text(entry[0].timestamp), shown);
        QCOMPARE(entry.text(entry[0].description), shown);
        const List<Signup> signup = onlyRow<Signup>(R"({"display_name":)" + value + "}", QLatin1StringView("pending"));
        // A signup holds its name as a string of its own, so unlike the other rows it needs no
        // call to text() on the list.
        QCOMPARE(signup[0].displayName, shown);
        // A field that is absent reads like one that is null.
        const List<User> none = onlyRow<User>("{}", key);
        QCOMPARE(none.text(none[0].displayName), std::nullopt);
    }

    // What the actions send: a whole number, or for users also a short text, as one path segment.
    void idsAreReadyAsPathSegments_data()
    {
        QTest::addColumn<QByteArray>("id");
        // The segment expected for signups and locks, which take whole numbers alone. The next
        // column is the one for users, and "key" is the same for all three kinds of row.
        QTest::addColumn<std::optional<QString>>("wholeNumber");
        QTest::addColumn<std::optional<QString>>("segment");
        QTest::addColumn<std::optional<QString>>("key");
        const auto text = [](const char* value) { return std::optional(QString::fromUtf8(value)); };
        const std::optional<QString> none;
        QTest::newRow("whole number") << QByteArray("42") << text("42") << text("42") << text("42");
        QTest::newRow("as a fraction") << QByteArray("42.0") << text("42") << text("42") << text("42");
        QTest::newRow("negative") << QByteArray("-1") << text("-1") << text("-1") << text("-1");
        // The last whole number accepted as a segment. One more, in the next row, gives no
        // segment, though its key still shows it exactly.
        QTest::newRow("2^53") << QByteArray("9007199254740992") << text("9007199254740992") << text("9007199254740992")
                              << text("9007199254740992");
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << none << none << text("9007199254740993");
        QTest::newRow("fraction") << QByteArray("4.5") << none << none << text("4.5");
        QTest::newRow("text") << QByteArray(R"("u-7")") << none << text("u-7") << text("u-7");
        // Encoding the slashes and the question mark keeps the id within one segment; the key
        // stays as the hub wrote it.
        QTest::newRow("text with a slash")
            << QByteArray(R"("a/../b?c")") << none << text("a%2F..%2Fb%3Fc") << text("a/../b?c");
        // Percent-encoding leaves dots as they are, and a segment ".." means one level up in a
        // path, so this id gets no segment.
        QTest::newRow("dot dot") << QByteArray(R"("..")") << none << none << text("..");
        QTest::newRow("empty text") << QByteArray(R"("")") << none << none << text("");
        // 256 characters is the longest text accepted. In the next row 257 are refused rather than
        // cut, while the key keeps them all.
        QTest::newRow("256 characters") << "\"" + QByteArray(256, 'x') + "\"" << none << text(QByteArray(256, 'x'))
                                        << text(QByteArray(256, 'x'));
        QTest::newRow("257 characters") << "\"" + QByteArray(257, 'x') + "\"" << none << none
                                        << text(QByteArray(257, 'x'));
        // Has a text form, hence a key, but is neither a number nor a text to send.
        QTest::newRow("true") << QByteArray("true") << none << none << text("true");
        QTest::newRow("null") << QByteArray("null") << none << none << none;
        QTest::newRow("a list") << QByteArray("[1]") << none << none << none;
    }
    void idsAreReadyAsPathSegments()
    {
        QFETCH(QByteArray, id);
        QFETCH(std::optional<QString>, wholeNumber);
        QFETCH(std::optional<QString>, segment);
        QFETCH(std::optional<QString>, key);
        // Copied out of a temporary list. This works because a signup owns its strings; locks and
        // users below read theirs through the list, which is therefore kept in a variable.
        const Signup signup = onlyRow<Signup>(R"({"id":)" + id + "}", QLatin1StringView("pending"))[0];
        QCOMPARE(signup.id.segment, wholeNumber);
        QCOMPARE(signup.id.key, key);
        // A lock is identified by its file_id. The id of 99 is there to be ignored: picking it up
        // would fail every row.
        const List<Lock> lock = onlyRow<Lock>(R"({"id":99,"file_id":)" + id + "}", QLatin1StringView("locks"));
        QCOMPARE(lock.text(lock[0].id.segment), wholeNumber);
        QCOMPARE(lock.text(lock[0].id.key), key);
        const List<User> user = onlyRow<User>(R"({"id":)" + id + "}", QLatin1StringView("users"));
        QCOMPARE(user.text(user[0].id.segment), segment);
        QCOMPARE(user.text(user[0].id.key), key);
    }

    // Just the exact text "admin" hides a user. Other capitals, a missing role or a list that
    // contains the word leave the user listed.
    void administratorsAreNotListed_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("listed");
        QTest::newRow("admin") << QByteArray(R"({"role":"admin"})") << false;
        QTest::newRow("user") << QByteArray(R"({"role":"user"})") << true;
        QTest::newRow("Admin") << QByteArray(R"({"role":"Admin"})") << true;
        QTest::newRow("no role") << QByteArray("{}") << true;
        QTest::newRow("admin in a list") << QByteArray(R"({"role":["admin"]})") << true;
        QTest::newRow("the last of two counts") << QByteArray(R"({"role":"user","role":"admin"})") << false;
    }
    void administratorsAreNotListed()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, listed);
        // An administrator still gets a row, which onlyRow() insists on; the flag alone tells that
        // it is not to be shown.
        QCOMPARE(onlyRow<User>(record, QLatin1StringView("users"))[0].listed, listed);
    }

    void theListedUsersAreKnownWithTheRows()
    {
        const QByteArray body = R"({"users":[{"id":1},{"id":2,"role":"admin"},{"id":3,"role":"user"}]})";
        const ListReply<User> reply = read<User>(body, QLatin1StringView("users"));
        QCOMPARE(reply.list.size(), 3);
        // Checked first because the next line dereferences it.
        QVERIFY(reply.list.listed);
        // These are row numbers, not ids: rows 0 and 2 hold the users 1 and 3, and row 1 is the
        // administrator.
        QCOMPARE(*reply.list.listed, (std::vector<qsizetype>{0, 2}));
        // All listed: no second list.
        QVERIFY(!read<User>(R"({"users":[{"id":1}]})", QLatin1StringView("users")).list.listed);
    }

    void fileSizeAndLockState_data()
    {
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<bool>("locked");
        // A missing or null size counts as 0 bytes. A size of another kind, such as the text "12"
        // further down, gives no size.
        QTest::newRow("neither") << QByteArray("{}") << std::optional<qint64>(0) << false;
        QTest::newRow("null size") << QByteArray(R"({"file_size":null})") << std::optional<qint64>(0) << false;
        QTest::newRow("bytes, locked") << QByteArray(R"({"file_size":1536,"is_locked":1})")
                                       << std::optional<qint64>(1536) << true;
        // The largest signed 64-bit number must come through exactly; as a double it would become
        // 2^63, one more.
        QTest::newRow("64-bit bytes") << QByteArray(R"({"file_size":9223372036854775807})")
                                      << std::optional<qint64>(max) << false;
        // The fraction is cut towards zero, so -5.7 gives -5 and not -6. A lock written as 1.0
        // counts like 1.
        QTest::newRow("a fraction dropped")
            << QByteArray(R"({"file_size":-5.7,"is_locked":1.0})") << std::optional<qint64>(-5) << true;
        // A value outside the 64-bit range is held at the nearest end, since converting such a
        // double directly is undefined in C++.
        QTest::newRow("held at the top") << QByteArray(R"({"file_size":1e30})") << std::optional<qint64>(max) << false;
        QTest::newRow("held at the bottom")
            << QByteArray(R"({"file_size":-1e30})") << std::optional<qint64>(min) << false;
        // The lock is read from a number: true does not lock, nor does the text "1" in the last
        // row.
        QTest::newRow("size as text, locked true")
            << QByteArray(R"({"file_size":"12","is_locked":true})") << std::optional<qint64>() << false;
        QTest::newRow("locked 0") << QByteArray(R"({"is_locked":0})") << std::optional<qint64>(0) << false;
        QTest::newRow("locked as text") << QByteArray(R"({"is_locked":"1"})") << std::optional<qint64>(0) << false;
    }
    void fileSizeAndLockState()
    {
        QFETCH(QByteArray, record);
        QFETCH(std::optional<qint64>, size);
        QFETCH(bool, locked);
        // The list is a temporary, but size and lock state are plain values in the row, so the
        // copy stays valid without it.
        const File file = onlyRow<File>(record, QLatin1StringView("files"))[0];
        QCOMPARE(file.size, size);
        QCOMPARE(file.locked, locked);
    }

    // Unlike the fields that show any value in its text form, this one ignores a number: 404 gives
    // no type, not "404".
    void theEventTypeIsReadOnlyAsText()
    {
        const auto type = [](const QByteArray& value) {
            const List<LogEntry> entry =
                onlyRow<LogEntry>(R"({"event_type":)" + value + "}", QLatin1StringView("logs"));
            // An unset type and an empty one look the same after this step, which is enough for
            // the comparisons below.
            return entry.text(entry[0].eventType).value_or(QString());
        };
        QCOMPARE(type(R"("upload_failed")"), QStringLiteral("upload_failed"));
        QCOMPARE(type("404"), QString());
        QCOMPARE(type(R"(["error"])"), QString());
    }

    // A reply's buffer without room after its bytes is read from a copy.
    void aReplyOfAnySizeReads()
    {
        QByteArray body = "{\"files\":[";
        for (int i = 0; i < 2000; ++i)
            body += QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(i) + ",\"filename\":\"f"
                    + QByteArray::number(i) + ".txt\"}";
        body += "]}";
        // Appending leaves spare capacity behind; this gives it back, so that the buffer ends
        // right after its last byte.
        body.squeeze();
        const List<File> rows = rowsOf<File>(body, QLatin1StringView("files"));
        QCOMPARE(rows.size(), 2000);
        // The last row is the one that would suffer if the end of the reply were lost.
        QCOMPARE(rows.text(rows[1999].filename), std::optional(QStringLiteral("f1999.txt")));
    }

    // Numbers can show longer than they are written: the rows' texts outgrow the reply.
    void textsLongerThanTheReplyRead()
    {
        // Each record takes 12 bytes, its comma included, yet 1e15 shows as 16 digits. A thousand
        // of them need more room than the whole reply has.
        QByteArray body = "{\"users\":[";
        for (int i = 0; i < 1000; ++i)
            body += "{\"id\":1e15},";
        body += "{\"id\":1e15,\"username\":\"Zoë\"}]}";
        const List<User> rows = rowsOf<User>(body, QLatin1StringView("users"));
        QCOMPARE(rows.size(), 1001);
        // The first row's texts were stored before the space ran out and the last row's after it;
        // both must still read correctly.
        for (const qsizetype row : {qsizetype(0), qsizetype(1000)}) {
            QCOMPARE(rows.text(rows[row].id.key), std::optional(QStringLiteral("1000000000000000")));
            QCOMPARE(rows.text(rows[row].id.segment), std::optional(QStringLiteral("1000000000000000")));
        }
        // Stands behind all the grown numbers and holds a character of two bytes, so a wrong
        // position or length would show here.
        QCOMPARE(rows.text(rows[1000].username), std::optional(QStringLiteral("Zoë")));
    }
};

// Reading replies needs no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestHubRows)
#include "test_hub_rows.moc"
