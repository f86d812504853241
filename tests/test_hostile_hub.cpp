/*
 * Sends requests through the health check and ApiService to a scripted server that breaks HTTP's
 * rules or stalls, and checks how each request ends. start() launches run() detached; run() writes
 * the outcome into a shared Ended, while the test spins its event loop until done() and then
 * compares failure() with the expected text. Many tests also count the requests the server saw, to
 * catch a resend. The limits handed in are chosen so that the rule under test is the one that ends
 * the request.
 */
#include "fixtures/coro_test.h"
#include "fixtures/fake_hub.h"
#include "fixtures/hostile_server.h"
#include "fixtures/loop_watchdog.h"

#include "core/constants.h"
#include "core/coro.h"
#include "services/api_service.h"
#include "services/health_check.h"
#include "services/hub_errors.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using Script = HostileServer::Script;

// Makes Script a Qt meta type, so that a test table can hold it in a column. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(HostileServer::Script)

namespace {

// Selects the call run() makes. Health gives a plain yes or no, the other three go through
// ApiService and end in a reply or an exception, so the tests expect different failures from them.
enum class Client { Health, Get, Post, Delete };

const QString kPath = QStringLiteral("/api/health");

// Where a request ends, once it has: healthy or not, or the request's reply or failure.
struct Ended {
    std::optional<bool> healthy;
    std::optional<QJsonObject> reply;
    std::exception_ptr error;
    // Set after the outcome but with no suspension in between, so a test on the same event loop
    // that sees done() also sees this value.
    qint64 after = 0; // ms from the start

    // Tests whether healthy holds a value, not what it is: a check that answered false is done
    // too.
    bool done() const { return healthy || reply || error; }

    // The failure's text form, "not healthy" for a health check that said so, or
    // nothing when the request succeeded.
    std::optional<QString> failure() const
    {
        if (error)
            return errorText(error);
        // An empty optional is not equal to false, so this is taken only when the check has really
        // answered no.
        if (healthy == false)
            return QStringLiteral("not healthy");
        // Also the result while the request is still running, so wait for done() before reading an
        // empty failure as success.
        return std::nullopt;
    }
};

// The arguments are taken by value because the coroutine outlives the call that started it: its
// frame keeps the copies, where references could dangle after the first suspension. Limits matter
// only to the health check, silence and answer only to ApiService.
QCoro::Task<> run(Client client, QString baseUrl, health_check::Limits limits, Timings::ms silence, Timings::ms answer,
                  std::shared_ptr<Ended> ended)
{
    QElapsedTimer clock;
    clock.start();
    try {
        if (client == Client::Health) {
            const bool healthy = co_await health_check::isHealthy(QUrl(baseUrl + kPath), limits);
            ended->healthy = healthy;
        } else {
            // Lives in the coroutine's frame, so it lasts until the awaited request has ended.
            ApiService api(baseUrl, silence, answer);
            api.setToken(QStringLiteral("tok-123"));
            const QJsonObject body{{QStringLiteral("password"), QStringLiteral("secret")}};
            QJsonObject reply;
            if (client == Client::Get)
                reply = co_await api.get(kPath);
            else if (client == Client::Post)
                reply = co_await api.post(kPath, body);
            else
                reply = co_await api.deleteResource(kPath);
            // Reached only when the request did not throw, so a failed one leaves reply empty and
            // sets error alone.
            ended->reply = reply;
        }
    } catch (...) {
        // Catches everything, so that each way of failing makes done() true instead of leaving the
        // test to run into its timeout.
        ended->error = std::current_exception();
    }
    ended->after = clock.elapsed();
}

// Starts the request without waiting, so that the test's own loop keeps running. The
// outcome is shared: a failed check must leave it to a request that goes on.
std::shared_ptr<Ended> start(Client client, const QString& baseUrl, health_check::Limits limits,
                             Timings::ms silence = Timings{}.hubSilenceLimit,
                             Timings::ms answer = Timings{}.hubAnswerLimit)
{
    // A caller that leaves out silence and answer gets the program's real limits, so something
    // else has to end its request first, unless the real limit is what it tests.
    auto ended = std::make_shared<Ended>();
    coro::startDetached(run(client, baseUrl, limits, silence, answer, ended), QStringLiteral("Request"));
    return ended;
}

// The second value bounds the whole health reply. At 60 s it lies beyond the longest wait in these
// tests, 40 s, so it is not what ends a request here.
const health_check::Limits kGenerous{2000ms, 60000ms};
// Short enough for tests: how long a hub request waits for a byte.
constexpr Timings::ms kShortSilence = 300ms;

} // namespace

// The hub clients against a hub that misbehaves on the wire.
class TestHostileHub : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot with the _data suffix first and then runs its partner once for each
    // row added there.
    void oversizedReplyFails_data();
    void oversizedReplyFails();
    void drippedHealthReplyEndsAtItsDeadline();
    void headerFloodLeavesTheLoopRunning_data();
    void headerFloodLeavesTheLoopRunning();
    void requestIsSentOnce_data();
    void requestIsSentOnce();
    void redirectIsNotFollowed_data();
    void redirectIsNotFollowed();
    void replyFraming_data();
    void replyFraming();
    void replyCapIs32MiB_data();
    void replyCapIs32MiB();
    void silentHubFailsTheRequest_data();
    void silentHubFailsTheRequest();
    void replyThatKeepsComingIsNotCut();
    void drippedReplyFailsAtTheAnswerLimit_data();
    void drippedReplyFailsAtTheAnswerLimit();
    void silenceLimitIsThirtySeconds();
    void ipv6HostIsBracketed();
};

void TestHostileHub::oversizedReplyFails_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<bool>("chunked");
    // Far past either cap, then silent with the connection open: only the cap can end it.
    for (const bool chunked : {true, false}) {
        // With neither a length nor chunks, a body runs until the connection closes, which does
        // not happen here.
        const char* framing = chunked ? "chunked" : "no length, no end";
        QTest::addRow("health, %s", framing) << Client::Health << chunked;
        QTest::addRow("sign-in, %s", framing) << Client::Post << chunked;
        QTest::addRow("get, %s", framing) << Client::Get << chunked;
    }
}

void TestHostileHub::oversizedReplyFails()
{
    QFETCH(Client, client);
    QFETCH(bool, chunked);

    // 128 MiB is four times the 32 MiB that replyCapIs32MiB pins down for ApiService.
    HostileServer server(Script::flood(128 * 1024 * 1024, chunked));
    const auto ended = start(client, server.baseUrl(), kGenerous);
    // The wait of 20 s is shorter than the 30 s silence limit and the 60 s reply limit, so neither
    // of them can make this pass.
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 20000);
    QCOMPARE(ended->failure(), client == Client::Health ? QStringLiteral("not healthy") : constants::kReplyTooLarge);
}

void TestHostileHub::drippedHealthReplyEndsAtItsDeadline()
{
    // A byte every 50 ms: never a pause as long as the limit, yet no end in sight.
    HostileServer server(Script::drip(50ms));
    // At a byte every 50 ms about ten bytes arrive before the 500 ms are over. A limit that
    // started anew with each byte would never run out.
    const auto ended = start(Client::Health, server.baseUrl(), {2000ms, 500ms});
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 5000);
    QCOMPARE(ended->failure(), QStringLiteral("not healthy"));
    // Shows that the check ran up to its deadline and did not fail early for another reason; the
    // 50 ms below 500 leave room for timer inaccuracy.
    QVERIFY2(ended->after >= 450, qPrintable(QString::number(ended->after)));
    QCOMPARE(server.requests().size(), 1);
}

void TestHostileHub::headerFloodLeavesTheLoopRunning_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<Script>("script");
    // The two shapes load a reader differently: many short lines cost work per line, one huge line
    // costs work per byte and a growing buffer.
    const Script lines = Script::headerLines(200'000, 12);
    const Script huge = Script::headerLines(1, 64 * 1024 * 1024);
    QTest::newRow("health, 200,000 header lines") << Client::Health << lines;
    QTest::newRow("health, one 64 MiB header") << Client::Health << huge;
    QTest::newRow("sign-in, 200,000 header lines") << Client::Post << lines;
    QTest::newRow("sign-in, one 64 MiB header") << Client::Post << huge;
}

void TestHostileHub::headerFloodLeavesTheLoopRunning()
{
    QFETCH(Client, client);
    QFETCH(Script, script);

    HostileServer server(script);
    // Created before the request starts, so that it watches the loop from the beginning.
    LoopWatchdog watchdog;
    // A short reply limit, so that the attempt ends while the head still streams in.
    const auto ended = start(client, server.baseUrl(), {2000ms, 300ms});
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 20000);
    // A little longer, for whatever the client leaves to finish after it has answered.
    QTest::qWait(200);
    QVERIFY2(watchdog.longestStall() < 100, qPrintable(QString::number(watchdog.longestStall())));
    // The 300 ms limit reaches only the health check. The sign-in has no such way out and must end
    // by the size rule, even though the excess is in the head and not in the body.
    QCOMPARE(ended->failure(), client == Client::Health ? QStringLiteral("not healthy") : constants::kReplyTooLarge);
}

void TestHostileHub::requestIsSentOnce_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<Script>("script");
    // The default Script sends nothing and closes the connection. The other two end with a reset
    // and with a line that is no HTTP status.
    const QList<std::pair<const char*, Script>> endings{
        {"closed before the reply", Script{}},
        {"reset before the reply", Script{.rest = {.end = HostileServer::Pieces::End::Reset}}},
        {"garbage status line", Script{.head = "GARBAGE\r\n\r\n"}},
    };
    for (const auto& [name, script] : endings) {
        QTest::addRow("health, %s", name) << Client::Health << script;
        QTest::addRow("GET, %s", name) << Client::Get << script;
        QTest::addRow("POST, %s", name) << Client::Post << script;
        QTest::addRow("DELETE, %s", name) << Client::Delete << script;
    }
}

void TestHostileHub::requestIsSentOnce()
{
    QFETCH(Client, client);
    QFETCH(Script, script);

    HostileServer server(script);
    const auto ended = start(client, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    // One request, whatever the ending: the client can't know whether the hub already acted on it,
    // so repeating a POST or DELETE could carry it out twice.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(ended->failure());
    // A health check reports its failure as false and leaves error empty, so the exception's type
    // is checked for ApiService only.
    if (ended->error)
        QVERIFY_THROWS_EXCEPTION(TransportError, std::rethrow_exception(ended->error));
}

void TestHostileHub::redirectIsNotFollowed_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<int>("status");
    // By HTTP's rules a client may turn a POST into a GET on 301 and 302, while 307 and 308 ask
    // for the same method and body again. Both kinds are covered, since following the latter would
    // hand the sign-in's password to another server.
    for (const int status : {301, 302, 307, 308}) {
        QTest::addRow("health, %d", status) << Client::Health << status;
        QTest::addRow("GET, %d", status) << Client::Get << status;
        QTest::addRow("POST, %d", status) << Client::Post << status;
    }
}

void TestHostileHub::redirectIsNotFollowed()
{
    QFETCH(Client, client);
    QFETCH(int, status);

    // Another server that would answer every request well.
    FakeHub elsewhere;
    // A good reply, so that a followed redirect would end as a success and not be mistaken for a
    // refused one.
    elsewhere.setReply(kPath, {200, R"({"status":"ok","token":"elsewhere"})"});
    HostileServer server(Script::redirect(status, elsewhere.baseUrl() + kPath));
    const auto ended = start(client, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    QCOMPARE(elsewhere.requests().size(), 0);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(ended->failure(), client == Client::Health
                                   ? QStringLiteral("not healthy")
                                   : QStringLiteral("Redirect not followed (HTTP %1)").arg(status));
}

void TestHostileHub::replyFraming_data()
{
    QTest::addColumn<QByteArray>("reply"); // the bytes sent, then the connection closed
    QTest::addColumn<QString>("failure"); // empty: the request completes with {"a":1}
    QTest::addColumn<bool>("byteByByte"); // the bytes one at a time, each in a read of its own

    const QString malformed = QStringLiteral("Malformed HTTP reply");
    const QString cutShort = QStringLiteral("The remote host closed the connection");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // One reply and its expected end. A failure left as {} is an empty string, which the test
    // reads as success.
    struct Row {
        const char* name;
        QByteArray reply;
        QString failure;
    };
    // The good body {"a":1} has 7 bytes; in chunks it is split into {"a": with 5 and 1} with 2. In
    // the 64-bit row, 2 bytes are already in when 7fffffffffffffff more are announced, so a plain
    // signed sum would overflow and could slip under the cap. The status 2OO is written with
    // letters. In the last row xchunked must not count as chunked: the body is then taken as it
    // stands, up to the close.
    const QList<Row> rows{
        {"length", ok + "Content-Length: 7\r\n\r\n{\"a\":1}", {}},
        {"HTTP/1.0, no length: to the close", "HTTP/1.0 200 OK\r\n\r\n{\"a\":1}", {}},
        {"chunked, an extension and a trailer", chunked + "5;x=y\r\n{\"a\":\r\n2\r\n1}\r\n0\r\nX-Sum: 1\r\n\r\n", {}},
        {"interim reply first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 7\r\n\r\n{\"a\":1}", {}},
        {"body cut short", ok + "Content-Length: 100\r\n\r\n{\"a\":1}", cutShort},
        {"chunked, cut short", chunked + "5\r\n{\"a\":", cutShort},
        {"status not a number", "HTTP/1.1 2OO OK\r\n\r\n", malformed},
        {"status below 100", "HTTP/1.1 099 Early\r\n\r\n" + ok + "Content-Length: 7\r\n\r\n{\"a\":1}", malformed},
        {"status 000", "HTTP/1.1 000 Nothing\r\nContent-Length: 7\r\n\r\n{\"a\":1}", malformed},
        {"header line without a colon", ok + "Content-Length 7\r\n\r\n{\"a\":1}", malformed},
        {"two lengths", ok + "Content-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":1}", malformed},
        {"negative length", ok + "Content-Length: -7\r\n\r\n{\"a\":1}", malformed},
        {"chunk size not hexadecimal", chunked + "zz\r\n", malformed},
        {"chunk without its line end", chunked + "2\r\n{}xx0\r\n\r\n", malformed},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", malformed},
        {"length past the cap", ok + "Content-Length: 999999999999\r\n\r\n", constants::kReplyTooLarge},
        {"chunk size at the edge of 64 bits", chunked + "2\r\n{}\r\n7fffffffffffffff\r\n", constants::kReplyTooLarge},
        {"a coding that only ends in chunked", ok + "Transfer-Encoding: xchunked\r\n\r\n{\"a\":1}", {}},
    };
    // Each row at once and a byte at a time: no boundary (inside a line end, a
    // chunk-size line or the end of the head) may matter.
    for (const Row& row : rows) {
        // The 18 rows make 36 runs.
        QTest::newRow(row.name) << row.reply << row.failure << false;
        QTest::addRow("%s, byte by byte", row.name) << row.reply << row.failure << true;
    }
}

void TestHostileHub::replyFraming()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);
    QFETCH(bool, byteByByte);

    // The whole reply goes into Script's head, body included: the field is simply what the server
    // sends first.
    HostileServer server(byteByByte ? Script::byteByByte(reply, 1ms) : Script{.head = reply});
    const auto ended = start(Client::Get, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    if (failure.isEmpty()) {
        // Checked before the reply is read: a finished request without a failure has its reply
        // set, so the dereference below holds.
        QCOMPARE(ended->failure(), std::nullopt);
        QCOMPARE(*ended->reply, (QJsonObject{{QStringLiteral("a"), 1}}));
    } else {
        QCOMPARE(ended->failure(), failure);
    }
}

void TestHostileHub::replyCapIs32MiB_data()
{
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("accepted");
    constexpr qint64 kCap = 32 * 1024 * 1024;
    for (const bool chunked : {false, true}) {
        const char* framing = chunked ? "chunked" : "with its length";
        // The cap is inclusive: 33,554,432 bytes pass and 33,554,433 fail. The chunked rows also
        // show that only the body counts, since chunk sizes and line ends come on top of it.
        QTest::addRow("32 MiB, %s", framing) << kCap << chunked << true;
        QTest::addRow("a byte more, %s", framing) << kCap + 1 << chunked << false;
    }
}

void TestHostileHub::replyCapIs32MiB()
{
    QFETCH(qint64, bodyBytes);
    QFETCH(bool, chunked);
    QFETCH(bool, accepted);
    // {"a":"xx…x"}, to the byte.
    const QByteArray body = R"({"a":")" + QByteArray(bodyBytes - 8, 'x') + R"("})";
    const QByteArray head = "HTTP/1.1 200 OK\r\n"
                            + (chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                                       : "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n");
    // The chunked form is one single chunk, its size in hexadecimal as HTTP wants it: 32 MiB is
    // written 2000000. The zero-sized chunk after it ends the body.
    const QByteArray reply =
        chunked ? head + QByteArray::number(bodyBytes, 16) + "\r\n" + body + "\r\n0\r\n\r\n" : head + body;
    HostileServer server(Script{.head = reply});
    const auto ended = start(Client::Get, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 20000);
    if (accepted) {
        QCOMPARE(ended->failure(), std::nullopt);
        // Of the body, 6 bytes open the object and the string and 2 close them, so 33,554,432
        // bytes leave a value of 33,554,424. The size shows that nothing was lost on the way.
        QCOMPARE(ended->reply->value(QStringLiteral("a")).toString().size(), bodyBytes - 8);
    } else {
        QCOMPARE(ended->failure(), QStringLiteral("Reply too large"));
    }
}

void TestHostileHub::silentHubFailsTheRequest_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<QByteArray>("sent"); // what the hub sends before it falls silent, the connection open

    // Announces 7 bytes and delivers 4, so the client has good reason to go on waiting.
    const QByteArray halfBody = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\"";
    QTest::newRow("sign-in, nothing at all") << Client::Post << QByteArray();
    QTest::newRow("GET, nothing at all") << Client::Get << QByteArray();
    QTest::newRow("DELETE, nothing at all") << Client::Delete << QByteArray();
    QTest::newRow("GET, half a head") << Client::Get << QByteArray("HTTP/1.1 200 OK\r\nContent-");
    QTest::newRow("GET, half a body") << Client::Get << halfBody;
}

void TestHostileHub::silentHubFailsTheRequest()
{
    QFETCH(Client, client);
    QFETCH(QByteArray, sent);

    // The connection has to stay open; a close would end the request at once with a different
    // failure.
    HostileServer server(Script{.head = sent, .rest = {.end = HostileServer::Pieces::End::StayOpen}});
    const auto ended = start(client, server.baseUrl(), kGenerous, kShortSilence);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 5000);
    // The text is the same for any limit: it says 30 seconds although this test hands in 300 ms.
    QCOMPARE(ended->failure(), QStringLiteral("The hub did not answer within 30 seconds"));
    // Allows the timer to fire up to 20 ms early; anything sooner means that something other than
    // the silence ended the request.
    QVERIFY2(ended->after >= kShortSilence.count() - 20, qPrintable(QString::number(ended->after)));
    QCOMPARE(server.requests().size(), 1);
}

void TestHostileHub::replyThatKeepsComingIsNotCut()
{
    // A byte every 25 ms: about 1.1 s in all, far past the limit, yet never silent for it.
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    // The reply has 45 bytes, so at 25 ms each it takes about 1,125 ms, with gaps far below the
    // 300 ms limit.
    HostileServer server(Script::byteByByte(reply, 25ms));
    const auto ended = start(Client::Get, server.baseUrl(), kGenerous, kShortSilence);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    QCOMPARE(ended->failure(), std::nullopt);
    QCOMPARE(*ended->reply, (QJsonObject{{QStringLiteral("a"), 1}}));
    // More than 900 ms, three times the limit: each arriving byte must have started the silence
    // afresh.
    QVERIFY2(ended->after > 3 * kShortSilence.count(), qPrintable(QString::number(ended->after)));
}

void TestHostileHub::drippedReplyFailsAtTheAnswerLimit_data()
{
    QTest::addColumn<Client>("client");
    QTest::newRow("sign-in") << Client::Post;
    QTest::newRow("GET") << Client::Get;
    QTest::newRow("DELETE") << Client::Delete;
}

void TestHostileHub::drippedReplyFailsAtTheAnswerLimit()
{
    QFETCH(Client, client);
    // The real limit is two minutes; this test hands in a short one.
    QCOMPARE(Timings{}.hubAnswerLimit, 120s);

    // A byte every 50 ms, never silent for the 300 ms the silence rule allows.
    HostileServer server(Script::drip(50ms));
    // The 800 ms cover the whole answer however steadily it comes, about 16 bytes at this pace.
    const auto ended = start(client, server.baseUrl(), kGenerous, kShortSilence, 800ms);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 5000);
    // Fixed wording again: it names the real two minutes, not the 800 ms in force here.
    QCOMPARE(ended->failure(), QStringLiteral("The hub took longer than 2 minutes to answer"));
    // 780 is also well past 300, so it was not the silence limit that ended the request.
    QVERIFY2(ended->after >= 780, qPrintable(QString::number(ended->after)));
    QCOMPARE(server.requests().size(), 1);
}

void TestHostileHub::silenceLimitIsThirtySeconds()
{
    // The one test of the real limit; the others hand in a short one.
    HostileServer server(Script{.rest = {.end = HostileServer::Pieces::End::StayOpen}});
    // Without a silence argument, start() takes the limit from a default Timings.
    const auto ended = start(Client::Get, server.baseUrl(), kGenerous);
    // Leaves 10 s beyond the limit, so a late end is reported by the range below and not by this
    // wait. The test takes half a minute by design.
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 40000);
    QCOMPARE(ended->failure(), QStringLiteral("The hub did not answer within 30 seconds"));
    QVERIFY2(ended->after >= 29990 && ended->after < 33000, qPrintable(QString::number(ended->after)));
}

void TestHostileHub::ipv6HostIsBracketed()
{
    HostileServer server(Script{.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"}, nullptr,
                         QHostAddress::LocalHostIPv6);
    // An IPv6 address has colons of its own, so without the brackets the port could not be told
    // apart from it.
    QCOMPARE(server.baseUrl(), QStringLiteral("http://[::1]:%1").arg(server.port()));
    const auto ended = start(Client::Get, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    QCOMPARE(ended->failure(), std::nullopt);
    // The Host header must keep both brackets and port. Had no request arrived, value(0) would
    // give an empty one, and the comparison would fail instead of reading past the list's end.
    QCOMPARE(server.requests().value(0).headers.value("host"), "[::1]:" + QByteArray::number(server.port()));
}

// No widgets are needed here, but an application object is, for the event loop that drives the
// sockets and timers.
QTEST_GUILESS_MAIN(TestHostileHub)
#include "test_hostile_hub.moc"
