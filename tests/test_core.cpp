/*
 * Qt Test checks for the coroutine helpers, the state step, the hub's JSON record reader, the text
 * functions and the heap setting. Most are table-driven: a slot ending in _data fills rows, and Qt
 * Test runs the slot of the same name once for each row, which fetches its columns by name and
 * type. The coroutine checks start small timed tasks from the helpers below and then run the event
 * loop until the result, a log line or a signal arrives. No state passes between slots except what
 * the process itself holds, such as its allocator.
 */
#include "core/coro.h"
#include "core/find_text.h"
#include "core/heap.h"
#include "core/screen_state.h"
#include "core/shown_text.h"
#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "services/hub_errors.h"
#include "services/hub_record.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdlib>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Counts itself in finished before it throws, so a failed task is counted like a successful one.
// The counter is held by reference across the sleep and must therefore outlive the task.
QCoro::Task<int> after(std::chrono::milliseconds delay, int value, bool fail, int& finished)
{
    co_await coro::sleepAtLeast(delay);
    ++finished;
    if (fail)
        throw std::runtime_error("failed " + std::to_string(value));
    co_return value;
}

// Takes the text by value because the coroutine's frame then owns it: the caller's temporary is
// gone by the time the sleep ends and the text is read.
QCoro::Task<> failing(std::string text)
{
    co_await coro::sleepAtLeast(1ms);
    throw std::runtime_error(text);
}

// JSON that does not parse gives an empty object, so a typing error in a row would read as an
// absent key.
QJsonObject record(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The coroutine tools, the state step and the hub record reader.
class TestCore : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs slots in the order they are declared, so this one counts mapped blocks before
    // the other checks have allocated anything.
    void largeBlocksGoBackWhenFreed();
    void awaitAllWaitsForEveryTask_data();
    void awaitAllWaitsForEveryTask();
    void startDetachedLogsWhatEscapes_data();
    void startDetachedLogsWhatEscapes();
    void startDetachedDropsATaskValue();
    void sleepAtLeastNeverEndsEarly();
    void setStateRedrawsAfterAThrowingChange();
    void recordReader_data();
    void recordReader();
    void cutText_data();
    void cutText();
    void foldedForFind_data();
    void foldedForFind();
    void streamSafe_data();
    void streamSafe();
    void textFinder_data();
    void textFinder();
};

// A row's list gives one flag per task. An empty error means that the wait must succeed.
void TestCore::awaitAllWaitsForEveryTask_data()
{
    QTest::addColumn<QList<bool>>("fails");
    QTest::addColumn<QString>("error");
    QTest::newRow("all succeed") << QList<bool>{false, false, false} << QString();
    QTest::newRow("first fails, later ones still awaited") << QList<bool>{true, false, false} << "failed 0";
    // Task 2 fails after 10 ms and task 1 after 20 ms, yet "failed 1" is expected: the first
    // failure is the first in list order, not in time.
    QTest::newRow("two fail: the first is raised") << QList<bool>{false, true, true} << "failed 1";
}

void TestCore::awaitAllWaitsForEveryTask()
{
    QFETCH(QList<bool>, fails);
    QFETCH(QString, error);
    int finished = 0;
    std::vector<QCoro::Task<int>> tasks;
    // The first task ends last, so that a wait that stopped at a failure would show.
    for (int i = 0; i < fails.size(); ++i)
        tasks.push_back(after(std::chrono::milliseconds(30 - 10 * i), i, fails[i], finished));

    // QCoro tasks start when they are created, so the delays of 30, 20 and 10 ms already overlap
    // here.
    const auto outcome = runToEnd(coro::awaitAll(std::move(tasks)));
    // Would be less than the number of tasks if the wait had returned at the first failure.
    QCOMPARE(finished, int(fails.size()));
    if (error.isEmpty()) {
        // The tasks end in the order 2, 1, 0, so this also shows that values come back in the
        // order of the list. The parentheses keep the macro from splitting its arguments at the
        // commas in the braces.
        QCOMPARE(*outcome.value, (std::vector<int>{0, 1, 2}));
    } else {
        QVERIFY(!outcome.value);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromStdString(e.what()), error);
        }
    }
}

void TestCore::startDetachedLogsWhatEscapes_data()
{
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QString>("logged");
    QTest::newRow("short") << QByteArray("socket gone") << "socket gone";
    // The words of a hub's error may be megabytes long.
    QTest::newRow("long: cut") << QByteArray(100'000, 'x') << QString(299, u'x') + u'…';
}

void TestCore::startDetachedLogsWhatEscapes()
{
    QFETCH(QByteArray, failure);
    QFETCH(QString, logged);
    QStringList lines;
    // Declared after lines, so it is destroyed first and the list is there for as long as the
    // recorder is.
    const ConsoleRecorder recorder(lines);
    coro::startDetached(failing(failure.toStdString()), QStringLiteral("Live events"));
    // The task throws about 1 ms after startDetached returns, so the comparison is retried while
    // the event loop runs.
    QTRY_COMPARE(lines, QStringList{QStringLiteral("[APP] Live events raised: ") + logged});
}

void TestCore::startDetachedDropsATaskValue()
{
    QStringList lines;
    const ConsoleRecorder recorder(lines);
    int finished = 0;
    coro::startDetached(after(1ms, 3, false, finished), QStringLiteral("Update check"));
    coro::startDetached(after(1ms, 4, true, finished), QStringLiteral("Update check"));
    // Both tasks write to the local counter, so the wait for 2 also makes sure that neither
    // touches it after this function has returned.
    QTRY_COMPARE(finished, 2);
    // The whole list is compared: the task that returned 3 must leave no line, and the one that
    // threw exactly one.
    QTRY_COMPARE(lines, QStringList{QStringLiteral("[APP] Update check raised: failed 4")});
}

// Qt's coarse timers may fire up to 5% early, which is 10 ms for this delay, so a bare timer could
// fail here.
void TestCore::sleepAtLeastNeverEndsEarly()
{
    QElapsedTimer clock;
    clock.start();
    runToEnd(coro::sleepAtLeast(200ms));
    QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
}

void TestCore::setStateRedrawsAfterAThrowingChange()
{
    ScreenState state;
    QSignalSpy changed(&state, &ScreenState::changed);
    int assigned = 0;
    // The exception must reach the caller of setState, and what the change assigned before it
    // threw stays assigned.
    QVERIFY_THROWS_EXCEPTION(TypeError, state.setState([&] {
        assigned = 1;
        throw TypeError(QStringLiteral("locks is an object"));
    }));
    QCOMPARE(assigned, 1);
    // The wait succeeds only on a signal that arrives while it runs, so the redraw has to come
    // from the event loop, after setState has thrown.
    QVERIFY(changed.wait(1000));
    QCOMPARE(changed.size(), 1);
}

// The optional readers treat null as absent and raise on a wrong type. The required one raises on
// all three, and isTrue answers false for anything but a JSON true.
void TestCore::recordReader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("read");
    // The value read, "none" when absent or null, or the failure's text.
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QByteArray(R"({"k":"Maya"})") << "text"
                          << "Maya";
    QTest::newRow("text absent") << QByteArray(R"({})") << "text"
                                 << "none";
    QTest::newRow("text null") << QByteArray(R"({"k":null})") << "text"
                               << "none";
    QTest::newRow("text given a number") << QByteArray(R"({"k":7})") << "text"
                                         << R"(The hub's "k" is a number, not a text)";
    QTest::newRow("required text absent") << QByteArray(R"({})") << "requiredText"
                                          << R"(The hub's "k" is absent, not a text)";
    QTest::newRow("required text null") << QByteArray(R"({"k":null})") << "requiredText"
                                        << R"(The hub's "k" is null, not a text)";
    QTest::newRow("number") << QByteArray(R"({"k":1.5})") << "number"
                            << "1.5";
    QTest::newRow("number given a truth value") << QByteArray(R"({"k":true})") << "number"
                                                << R"(The hub's "k" is a truth value, not a number)";
    QTest::newRow("list") << QByteArray(R"({"k":[1,2]})") << "list"
                          << "2 entries";
    QTest::newRow("list given an object") << QByteArray(R"({"k":{}})") << "list"
                                          << R"(The hub's "k" is an object, not a list)";
    QTest::newRow("object") << QByteArray(R"({"k":{"a":1}})") << "object"
                            << "1 keys";
    QTest::newRow("object given a list") << QByteArray(R"({"k":[]})") << "object"
                                         << R"(The hub's "k" is a list, not an object)";
    QTest::newRow("true") << QByteArray(R"({"k":true})") << "isTrue"
                          << "true";
    QTest::newRow("true as text") << QByteArray(R"({"k":"true"})") << "isTrue"
                                  << "false";
    QTest::newRow("true as the number 1") << QByteArray(R"({"k":1})") << "isTrue"
                                          << "false";
    QTest::newRow("true absent") << QByteArray(R"({})") << "isTrue"
                                 << "false";
}

void TestCore::recordReader()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, read);
    QFETCH(QString, expected);
    const QJsonObject r = record(json);
    const QString key = QStringLiteral("k");
    QString got;
    try {
        // The last branch takes every other name as "object". The list and object results are
        // dereferenced unchecked, so their rows have to contain the key.
        if (read == u"text")
            got = hub_record::text(r, key).value_or(QStringLiteral("none"));
        else if (read == u"requiredText")
            got = hub_record::requiredText(r, key);
        else if (read == u"number")
            got = hub_record::number(r, key) ? QString::number(*hub_record::number(r, key)) : QStringLiteral("none");
        else if (read == u"isTrue")
            got = hub_record::isTrue(r, key) ? QStringLiteral("true") : QStringLiteral("false");
        else if (read == u"list")
            got = QStringLiteral("%1 entries").arg(hub_record::list(r, key)->size());
        else
            got = QStringLiteral("%1 keys").arg(hub_record::object(r, key)->size());
    } catch (const TypeError& error) {
        got = error.text();
    }
    QCOMPARE(got, expected);
}

// The limit counts UTF-16 units and includes the ellipsis: "abcdef" at 5 keeps four letters and
// adds the sign.
void TestCore::cutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    const QString smile = QStringLiteral("🙂");
    QTest::newRow("short") << "abc" << 5 << "abc";
    QTest::newRow("at the limit") << "abcde" << 5 << "abcde";
    QTest::newRow("beyond it") << "abcdef" << 5 << "abcd…";
    // Six units at a limit of 5 leave room for four, but the fourth is the first half of the pair.
    // The whole pair goes, and the result is one unit short of the limit.
    QTest::newRow("a pair across the cut") << "abc" + smile + "x" << 5 << "abc…";
    QTest::newRow("a pair before the cut") << "ab" + smile + "xy" << 5 << "ab" + smile + "…";
    // A name can look like another only by characters that are there to be seen.
    const QString shown(QChar::ReplacementCharacter);
    for (const char16_t control :
         {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
        // After U+202E, for example, "nimda" would be drawn as "admin". The control is replaced
        // one for one, so the length stays the same.
        QTest::addRow("U+%04X", unsigned(control))
            << QStringLiteral("ad") + QChar(control) + QStringLiteral("nimda") << 20 << "ad" + shown + "nimda";
    }
    QTest::newRow("a control past the cut") << u"abcde\u202Efgh"_qs << 5 << "abcd…";
    QTest::newRow("a control at the cut") << u"abc\u202Ed"_qs << 4 << "abc…";
    QTest::newRow("every control in a run")
        << u"\u2067\u202Eab\u202C\u2069"_qs << 10 << shown + shown + "ab" + shown + shown;
    // Right-to-left marks place neutral characters in right-to-left names; they turn
    // no run of letters around.
    QTest::newRow("marks stay") << u"\u05D0\u200F.\u200E\u061C"_qs << 10 << u"\u05D0\u200F.\u200E\u061C"_qs;
    // Stacked accents: 30 on one letter stay, the rest of the run goes.
    const QString acute(u'\u0301');
    QTest::newRow("30 accents") << "a" + acute.repeated(30) + "b" << 100 << "a" + acute.repeated(30) + "b";
    // At 1,002 units the text is well within the limit of 2,000, so it is the cap on marks that
    // shortens it, and the letter after the run survives.
    QTest::newRow("1,000 accents") << "a" + acute.repeated(1000) + "b" << 2000 << "a" + acute.repeated(30) + "b";
    // Sixty marks in all, but the count starts again at each letter.
    QTest::newRow("accents on each letter")
        << ("a" + acute.repeated(20)).repeated(3) << 100 << ("a" + acute.repeated(20)).repeated(3);
    const QString musical = QString::fromUcs4(U"\U0001D165"); // a mark outside the basic plane
    // Each mark takes two UTF-16 units. Thirty must stay, which is 60 units; a cap counted in
    // units would leave 15.
    QTest::newRow("marks outside the basic plane") << "a" + musical.repeated(40) << 200 << "a" + musical.repeated(30);
}

void TestCore::cutText()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    // The leading colons reach the free function, since the slot of the same name hides it inside
    // the class.
    QCOMPARE(::cutText(text, limit), expected);
}

namespace {

// A run of `pairs` alternating acute and grave-below accents: out of canonical order
// at every step.
QString marks(int pairs)
{
    // Canonical order puts marks below a letter before marks above it, so a normaliser has to
    // reorder the whole run.
    return QStringLiteral("\u0301\u0316").repeated(pairs);
}

} // namespace

void TestCore::foldedForFind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("plain") << "Lena Fischer"
                           << "lena fischer";
    QTest::newRow("accents") << "Tomás Díaz"
                             << "tomas diaz";
    // A Hangul syllable decomposes into three letters.
    QTest::newRow("longer decomposed") << QStringLiteral("\uD55C") << QStringLiteral("\u1112\u1161\u11AB");
    QTest::newRow("a thousand marks") << ("A" + marks(500) + "nn") << "ann";
    // The bound of 1,024 applies to the folded text: 341 syllables give 1,023 letters, and the
    // last place goes to the first letter of the 342nd.
    QTest::newRow("bounded") << QStringLiteral("\uD55C").repeated(1000)
                             << QStringLiteral("\u1112\u1161\u11AB").repeated(342).left(1024);
    QTest::newRow("bounded, plain") << QString(2000, u'X') << QString(1024, u'x');
    // Cut before a character outside the basic plane, not through it.
    QTest::newRow("bounded, whole characters")
        << (QString(1023, u'x') + QString::fromUcs4(U"\U0001F600")) << QString(1023, u'x');
}

void TestCore::foldedForFind()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(::foldedForFind(text), folded);
}

// At most 30 marks may follow one another before a joiner is put in. In the decomposition row, two
// marks inside U+01D6 and 28 accents make 30, so the 29th accent comes after a joiner.
void TestCore::streamSafe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("safe");
    const QString acute(u'\u0301');
    // U+034F is invisible and has combining class zero, so it ends a run of marks without changing
    // how the text looks.
    const QChar joiner(0x034F);
    QTest::newRow("no marks") << "Tomás"
                              << "Tomás";
    QTest::newRow("30 marks") << ("a" + acute.repeated(30)) << ("a" + acute.repeated(30));
    QTest::newRow("31 marks") << ("a" + acute.repeated(31)) << ("a" + acute.repeated(30) + joiner + acute);
    QTest::newRow("70 marks") << ("a" + acute.repeated(70))
                              << ("a" + acute.repeated(30) + joiner + acute.repeated(30) + joiner + acute.repeated(10));
    // U+01D6 decomposes to u and two marks, which count towards the run after it.
    QTest::newRow("marks of a decomposition")
        << (QString(u'\u01D6') + acute.repeated(29)) << (QString(u'\u01D6') + acute.repeated(28) + joiner + acute);
    QTest::newRow("a starter ends the run")
        << (acute.repeated(20) + "b" + acute.repeated(20)) << (acute.repeated(20) + "b" + acute.repeated(20));
}

void TestCore::streamSafe()
{
    QFETCH(QString, text);
    QFETCH(QString, safe);
    QCOMPARE(::streamSafe(text), safe);
}

void TestCore::textFinder_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("empty pattern") << ""
                                   << "x" << true;
    QTest::newRow("longer than the text") << "abc"
                                          << "ab" << false;
    // The mismatch comes at the third "a", after two matched letters. The match starts at the
    // second letter, so a search that skipped everything matched so far would miss it.
    QTest::newRow("after a false start") << "aab"
                                         << "aaab" << true;
    // After "aba" the fourth letter fails to match but is itself the start of the match, at index
    // 3.
    QTest::newRow("overlapping") << "abab"
                                 << "abaabab" << true;
    QTest::newRow("at the end") << "cd"
                                << "abcd" << true;
    // Compared from its end, this pattern agrees on 255 letters before it fails, at each of 745
    // positions: the slow case for a naive search.
    QTest::newRow("periodic, absent") << ("b" + QString(255, u'a')) << QString(1000, u'a') << false;
    QTest::newRow("periodic, present") << ("b" + QString(255, u'a')) << (QString(500, u'a') + "b" + QString(300, u'a'))
                                       << true;
    QTest::newRow("periodic, one short") << (QString(10, u'a') + "b") << (QString(9, u'a') + "b") << false;
    QTest::newRow("outside the basic plane")
        << QString::fromUcs4(U"\U0001F600") << QString::fromUcs4(U"x\U0001F600") << true;
}

void TestCore::textFinder()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(TextFinder(pattern).foundIn(text), found);
}

// glibc raises its mmap threshold to the largest mapped block freed so far, after which
// a reply-sized block stays in the heap; past mapLargeBlocksApart it is mapped (and so
// returned when freed) whatever came before.
void TestCore::largeBlocksGoBackWhenFreed()
{
#if defined(__GLIBC__)
    heap::mapLargeBlocksApart();
    const auto mapped = [] { return mallinfo2().hblks; };
    const size_t before = mapped();
    void* large = std::malloc(8 << 20);
    // An 8 MiB block that does not change the count means that malloc is not glibc's own. The
    // block is freed first because QSKIP returns from the function.
    if (mapped() == before) {
        std::free(large);
        QSKIP("this allocator reports no mapped blocks (a sanitizer's)");
    }
    // This free is the step that would raise glibc's threshold to 8 MiB and keep the 200 KiB block
    // below in the heap.
    std::free(large);
    void* reply = std::malloc(200 * 1024);
    QCOMPARE(mapped(), before + 1);
    std::free(reply);
    QCOMPARE(mapped(), before);
#else
    QSKIP("glibc only");
#endif
}

// Creates a QCoreApplication, which the timers and waits above need for their event loop, without
// needing a display.
QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
