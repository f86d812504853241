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

Q_DECLARE_METATYPE(HostileServer::Script)

namespace {

enum class Client { Health, Get, Post, Delete };

const QString kPath = QStringLiteral("/api/health");

// Where a request ends, once it has: healthy or not, or the request's reply or failure.
struct Ended {
    std::optional<bool> healthy;
    std::optional<QJsonObject> reply;
    std::exception_ptr error;
    qint64 after = 0; // ms from the start

    bool done() const { return healthy || reply || error; }

    // The failure's text form, "not healthy" for a health check that said so, or
    // nothing when the request succeeded.
    std::optional<QString> failure() const
    {
        if (error)
            return errorText(error);
        if (healthy == false)
            return QStringLiteral("not healthy");
        return std::nullopt;
    }
};

QCoro::Task<> run(Client client, QString baseUrl, health_check::Limits limits, std::shared_ptr<Ended> ended)
{
    QElapsedTimer clock;
    clock.start();
    try {
        if (client == Client::Health) {
            const bool healthy = co_await health_check::isHealthy(QUrl(baseUrl + kPath), limits);
            ended->healthy = healthy;
        } else {
            ApiService api(baseUrl);
            api.token = QStringLiteral("tok-123");
            const QJsonObject body{{QStringLiteral("password"), QStringLiteral("secret")}};
            QJsonObject reply;
            if (client == Client::Get)
                reply = co_await api.get(kPath);
            else if (client == Client::Post)
                reply = co_await api.post(kPath, body);
            else
                reply = co_await api.deleteResource(kPath);
            ended->reply = reply;
        }
    } catch (...) {
        ended->error = std::current_exception();
    }
    ended->after = clock.elapsed();
}

// Starts the request without waiting, so that the test's own loop keeps running. The
// outcome is shared: a failed check must leave it to a request that goes on.
std::shared_ptr<Ended> start(Client client, const QString& baseUrl, health_check::Limits limits)
{
    auto ended = std::make_shared<Ended>();
    coro::startDetached(run(client, baseUrl, limits, ended), QStringLiteral("Request"));
    return ended;
}

const health_check::Limits kGenerous{2000ms, 60000ms};

} // namespace

// The hub clients against a hub that misbehaves on the wire.
class TestHostileHub : public QObject {
    Q_OBJECT
private slots:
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
};

void TestHostileHub::oversizedReplyFails_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<bool>("chunked");
    // Far past either cap, then silent with the connection open: only the cap can end it.
    for (const bool chunked : {true, false}) {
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

    HostileServer server(Script::flood(4 * constants::kHubReplyMaxBytes, chunked));
    const auto ended = start(client, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 20000);
    QCOMPARE(ended->failure(), client == Client::Health ? QStringLiteral("not healthy") : constants::kReplyTooLarge);
}

void TestHostileHub::drippedHealthReplyEndsAtItsDeadline()
{
    // A byte every 50 ms: never a pause as long as the limit, yet no end in sight.
    HostileServer server(Script::drip(50ms));
    const auto ended = start(Client::Health, server.baseUrl(), {2000ms, 500ms});
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 5000);
    QCOMPARE(ended->failure(), QStringLiteral("not healthy"));
    QVERIFY2(ended->after >= 450, qPrintable(QString::number(ended->after)));
    QCOMPARE(server.requests().size(), 1);
}

void TestHostileHub::headerFloodLeavesTheLoopRunning_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<Script>("script");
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
    LoopWatchdog watchdog;
    // A short reply limit, so that the attempt ends while the head still streams in.
    const auto ended = start(client, server.baseUrl(), {2000ms, 300ms});
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 20000);
    // A little longer, for whatever the client leaves to finish after it has answered.
    QTest::qWait(200);
    QVERIFY2(watchdog.longestStall() < 100, qPrintable(QString::number(watchdog.longestStall())));
    QCOMPARE(ended->failure(), client == Client::Health ? QStringLiteral("not healthy") : constants::kReplyTooLarge);
}

void TestHostileHub::requestIsSentOnce_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<Script>("script");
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
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(ended->failure());
    if (ended->error)
        QVERIFY_THROWS_EXCEPTION(TransportError, std::rethrow_exception(ended->error));
}

void TestHostileHub::redirectIsNotFollowed_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<int>("status");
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
    elsewhere.setReply(kPath, {200, R"({"status":"ok","token":"elsewhere"})"});
    HostileServer server(Script::redirect(status, elsewhere.baseUrl() + kPath));
    const auto ended = start(client, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    QCOMPARE(elsewhere.requests().size(), 0);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(ended->failure(), client == Client::Health ? QStringLiteral("not healthy")
                                                        : QStringLiteral("Redirect not followed (HTTP %1)").arg(status));
}

void TestHostileHub::replyFraming_data()
{
    QTest::addColumn<QByteArray>("reply"); // the bytes sent, then the connection closed
    QTest::addColumn<QString>("failure");  // empty: the request completes with {"a":1}

    const QString malformed = QStringLiteral("Malformed HTTP reply");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("length") << ok + "Content-Length: 7\r\n\r\n{\"a\":1}" << "";
    QTest::newRow("HTTP/1.0, no length: to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\n{\"a\":1}") << "";
    QTest::newRow("chunked, an extension and a trailer")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\n{\"a\":\r\n2\r\n1}\r\n0\r\nX-Sum: 1\r\n\r\n" << "";
    QTest::newRow("interim reply first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 7\r\n\r\n{\"a\":1}"
                                         << "";
    QTest::newRow("body cut short") << ok + "Content-Length: 100\r\n\r\n{\"a\":1}"
                                    << "The remote host closed the connection";
    QTest::newRow("chunked, cut short") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":"
                                        << "The remote host closed the connection";
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2OO OK\r\n\r\n") << malformed;
    QTest::newRow("header line without a colon") << ok + "Content-Length 7\r\n\r\n{\"a\":1}" << malformed;
    QTest::newRow("two lengths") << ok + "Content-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":1}" << malformed;
    QTest::newRow("negative length") << ok + "Content-Length: -7\r\n\r\n{\"a\":1}" << malformed;
    QTest::newRow("chunk size not hexadecimal") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << malformed;
    QTest::newRow("chunk without its line end") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}xx0\r\n\r\n"
                                                << malformed;
    QTest::newRow("protocol switch") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << malformed;
    QTest::newRow("length past the cap") << ok + "Content-Length: 999999999999\r\n\r\n" << constants::kReplyTooLarge;
    QTest::newRow("chunk size at the edge of 64 bits") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n7fffffffffffffff\r\n"
                                                       << constants::kReplyTooLarge;
    QTest::newRow("a coding that only ends in chunked") << ok + "Transfer-Encoding: xchunked\r\n\r\n{\"a\":1}" << "";
}

void TestHostileHub::replyFraming()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);

    HostileServer server(Script{.head = reply});
    const auto ended = start(Client::Get, server.baseUrl(), kGenerous);
    QTRY_VERIFY_WITH_TIMEOUT(ended->done(), 10000);
    if (failure.isEmpty()) {
        QCOMPARE(ended->failure(), std::nullopt);
        QCOMPARE(*ended->reply, (QJsonObject{{QStringLiteral("a"), 1}}));
    } else {
        QCOMPARE(ended->failure(), failure);
    }
}

QTEST_GUILESS_MAIN(TestHostileHub)
#include "test_hostile_hub.moc"
