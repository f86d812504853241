/*
 * Runs ApiService against a FakeHub that gives prepared replies, and checks both what the caller
 * gets back and what the hub received. A test typically sets the reply for a path, builds a
 * service on the hub's base URL, drives the request to its end with runToEnd() and then looks at
 * the outcome, the recorded requests or the captured console lines. The reply has to be set before
 * the request is made. init() and cleanup() give each test, and each data row, a new hub and an
 * empty log. The reply tests share checkOutcome(), which uses kindOf() to turn a stored exception
 * into a value that can be compared.
 */
#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "fixtures/fake_hub.h"

#include "services/api_service.h"
#include "services/hub_errors.h"

#include <QJsonDocument>
#include <QNetworkProxyFactory>
#include <QTest>

#include <optional>

class TestApiService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void replyOutcomes_data();
    void replyOutcomes();
    void repeatedRepliesKeepTheirOutcomes();
    void aRepeatedListSharesItsRowsOnlyWhileHeld();
    void unreachableHubFailsWithClientText();
    void logLineCarriesFullUrlBeforeSending();
    void queryIsFormEncodedInOrder();
    void headersBeforeAndAfterSignIn();
    void unusableTokenIsNeverSent_data();
    void unusableTokenIsNeverSent();
    void postSendsJsonBodyOrNoneWithContentType();
    void deleteResourceSendsDelete();
    void requestsRunConcurrently();
    void loopbackBypassesEnvironmentProxy();

private:
    // Made in init() and deleted in cleanup(), so it is valid only while a test runs.
    FakeHub* _hub = nullptr;
    QStringList _log;
    // An optional, so that recording can start and end with each test while the test object itself
    // lives through all of them.
    std::optional<ConsoleRecorder> _recorder;
};

void TestApiService::init()
{
    _hub = new FakeHub(this);
    // Emptied before the recorder is attached, so that tests can compare the whole list, or its
    // first entry, with the lines of their own requests.
    _log.clear();
    _recorder.emplace(_log);
}

void TestApiService::cleanup()
{
    _recorder.reset();
    // The hub is also a child of this object, but the object outlives the single tests: left to
    // the parent, one hub per test would pile up until the end of the program. Deleting a child
    // takes it off its parent's list, so it is not deleted twice.
    delete _hub;
}

namespace {
enum class Kind { Ok, Api, Format, Type };

// An exception_ptr cannot be asked for its type, so the exception is thrown again and sorted by
// the catch clauses. `error` must not be null, as rethrowing a null pointer is undefined;
// checkOutcome() verifies that first.
Kind kindOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException&) {
        return Kind::Api;
    } catch (const FormatError&) {
        return Kind::Format;
    } catch (const TypeError&) {
        return Kind::Type;
    } catch (...) {
        QTest::qFail("unexpected failure type", __FILE__, __LINE__);
    }
    // Reached after the catch-all has marked the test failed. checkOutcome() has dealt with Ok
    // before it calls this, so the value cannot match the kind expected there.
    return Kind::Ok;
}

// The outcome a reply of `body` must have: its object, or a failure of `kind` (with
// `text`, when given).
void checkOutcome(const Outcome<QJsonObject>& outcome, const QByteArray& body, Kind kind, const QString& text)
{
    if (kind == Kind::Ok) {
        QVERIFY(!outcome.error);
        // The expected object is parsed from the same bytes the hub sent, so a row needs to give
        // only the body.
        QCOMPARE(*outcome.value, QJsonDocument::fromJson(body).object());
        return;
    }
    QVERIFY(outcome.error);
    // Compared as ints, so a mismatch prints two numbers: actual 1 and expected 2 means an Api
    // failure where a Format failure was due.
    QCOMPARE(int(kindOf(outcome.error)), int(kind));
    // A failure must have some text even in rows that give none; the exact words are compared only
    // where the row names them.
    QVERIFY(!errorText(outcome.error).isEmpty());
    if (!text.isEmpty())
        QCOMPARE(errorText(outcome.error), text);
}
} // namespace

void TestApiService::replyOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Carried as an int and cast back to Kind in replyOutcomes().
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text"); // the failure's text form, for hub-reported ones

    const auto ok = int(Kind::Ok), api = int(Kind::Api), format = int(Kind::Format), type = int(Kind::Type);
    QTest::newRow("200 object") << 200 << QByteArray(R"({"status":"ok"})") << ok << "";
    QTest::newRow("201 counts as success") << 201 << QByteArray(R"({"id":1})") << ok << "";
    // An empty body is not JSON, so it is a format failure even with a success status, and also
    // for 204, where having no body is normal.
    QTest::newRow("200 empty body") << 200 << QByteArray() << format << "";
    QTest::newRow("204 no content") << 204 << QByteArray() << format << "";
    QTest::newRow("500 with error text") << 500 << QByteArray(R"({"error":"Disk full"})") << api << "Disk full";
    QTest::newRow("401 with error text") << 401 << QByteArray(R"({"error":"Invalid token"})") << api << "Invalid token";
    // The body is judged before the status: a 404 that is not JSON ends as a format failure, not
    // as one reported by the hub.
    QTest::newRow("404 not JSON") << 404 << QByteArray("<html>Not Found</html>") << format << "";
    // An object without an error text, or with a null one, still gives a hub failure, under the
    // general text "Request failed". An error of another type, such as the number 42 below, is a
    // type failure instead.
    QTest::newRow("400 empty object") << 400 << QByteArray("{}") << api << "Request failed";
    QTest::newRow("400 error null") << 400 << QByteArray(R"({"error":null})") << api << "Request failed";
    // Valid JSON that is not an object is a type failure whatever the status, as the 500 row after
    // it shows.
    QTest::newRow("200 list") << 200 << QByteArray("[]") << type << "";
    QTest::newRow("500 list") << 500 << QByteArray(R"(["error"])") << type << "";
    QTest::newRow("500 error is a number") << 500 << QByteArray(R"({"error":42})") << type << "";
    // In UTF-8 the byte C3 opens a two-byte sequence and must be followed by a byte from 80 to BF;
    // 28 is a plain "(", so the sequence is broken. The byte FF in the next row cannot occur in
    // UTF-8 at all.
    QTest::newRow("200 invalid UTF-8") << 200 << QByteArray("{\"name\":\"\xC3\x28\"}") << format << "";
    QTest::newRow("500 invalid UTF-8") << 500 << QByteArray("{\"error\":\"\xFF\"}") << format << "";

    // Bodies as large as the dashboard's lists are parsed on a worker thread; the
    // outcomes are the same.
    const QByteArray pad = "\"pad\":\"" + QByteArray(100 * 1024, 'x') + "\"";
    // The padding comes first, so the field that decides the outcome lies more than 100 KiB into
    // the body.
    QTest::newRow("200 large object") << 200 << "{" + pad + R"(,"status":"ok"})" << ok << "";
    QTest::newRow("500 large with error text") << 500 << "{" + pad + R"(,"error":"Disk full"})" << api << "Disk full";
    QTest::newRow("200 large not JSON") << 200 << "<html>" + QByteArray(100 * 1024, ' ') + "</html>" << format << "";
    QTest::newRow("200 large list") << 200 << "[{" + pad + "}]" << type << "";
    QTest::newRow("200 large invalid UTF-8") << 200 << "{" + pad + ",\"name\":\"\xC3\x28\"}" << format << "";
}

void TestApiService::replyOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, text);

    _hub->setReply(QStringLiteral("/api/thing"), {status, body});
    ApiService api(_hub->baseUrl());
    checkOutcome(runToEnd(api.get(QStringLiteral("/api/thing"))), body, Kind(kind), text);
}

void TestApiService::repeatedRepliesKeepTheirOutcomes()
{
    // One service, one path: each reply, whether it repeats the last one's bytes or
    // differs from them in one byte of the same length, has the outcome of its own
    // bytes and status; a failed parse leaves nothing to repeat.
    const QByteArray pad = "\"pad\":\"" + QByteArray(100 * 1024, 'x') + "\"";
    // The error text is ignored under status 200 and becomes the failure's text under 500, so
    // these same bytes have two right outcomes.
    const QByteArray small = R"({"n":1,"error":"Disk full"})";
    const QByteArray large = "{" + pad + R"(,"n":1})";
    struct Step {
        int status;
        QByteArray body;
        Kind kind;
        QString text;
    };
    // The order matters, since each step is judged against what the one before may have left
    // behind. The third repeats the second's bytes under another status, so bytes alone must not
    // decide. The fourth turns "n":1 into "n":2, which keeps the length, so length alone must not
    // decide either. The large variant changes only the digit before the closing brace.
    const Step steps[] = {
        {200, small, Kind::Ok, {}},
        {200, small, Kind::Ok, {}},
        {500, small, Kind::Api, QStringLiteral("Disk full")},
        {200, QByteArray(small).replace("1", "2"), Kind::Ok, {}},
        {200, small, Kind::Ok, {}},
        {200, "<html>", Kind::Format, {}},
        {200, "<html>", Kind::Format, {}},
        {200, small, Kind::Ok, {}},
        {200, large, Kind::Ok, {}},
        {200, large, Kind::Ok, {}},
        {200, QByteArray(large).replace("1}", "2}"), Kind::Ok, {}},
        {200, "[{" + pad + "}]", Kind::Type, {}},
        {200, large, Kind::Ok, {}},
    };
    ApiService api(_hub->baseUrl());
    for (const Step& step : steps) {
        _hub->setReply(QStringLiteral("/api/thing"), {step.status, step.body});
        checkOutcome(runToEnd(api.get(QStringLiteral("/api/thing"))), step.body, step.kind, step.text);
        // A failed check in checkOutcome() returns from that helper only. Without this test the
        // loop would go on and report later steps as well.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestApiService::aRepeatedListSharesItsRowsOnlyWhileHeld()
{
    const QString path = QStringLiteral("/api/admin/users");
    _hub->setReply(path, {200, R"({"users":[{"id":1,"username":"ann"},{"id":2,"role":"admin"}]})"});
    ApiService api(_hub->baseUrl());
    // Takes the value without looking at the error, so it fits only replies that are known to
    // parse.
    const auto users = [&] {
        return runToEnd(api.getList<hub_rows::User>(path, QLatin1StringView("users"))).value.value();
    };
    // Both results sit in optionals so that each hold on the rows can be dropped at a chosen
    // moment with reset().
    std::optional<hub_rows::ListReply<hub_rows::User>> first = users();
    std::optional<hub_rows::ListReply<hub_rows::User>> again = users();
    // The same bytes: the same rows, with what the parse found of them.
    QCOMPARE(again->list.rows.get(), first->list.rows.get());
    QVERIFY(again->list.listed);
    // The entry at index 0 has a username and the one at index 1 has none; index 0 alone is
    // listed, although both rows are in the list.
    QCOMPARE(*again->list.listed, std::vector<qsizetype>{0});
    QCOMPARE(again->bytes, first->bytes);

    // Held by nobody, they are gone: the reuse keeps none of its own (the requests' own
    // shares go with their futures, on a later turn of the event loop).
    const std::weak_ptr<const std::vector<hub_rows::User>> rows = first->list.rows;
    // The weak pointer above watches the rows without keeping them alive. Once the wait has let
    // the requests' shares go, `again` is the holder that keeps them from expiring.
    first.reset();
    QTest::qWait(50);
    QVERIFY(!rows.expired());
    // The repeat holds the rows' texts as well as the rows.
    QCOMPARE(again->list.text(again->list[0].username), std::optional(QStringLiteral("ann")));
    again.reset();
    QTRY_VERIFY(rows.expired());
    // The hub still sends the same bytes, but the earlier rows are gone, so this reply has to
    // yield a complete list of its own, texts included.
    const hub_rows::ListReply<hub_rows::User> anew = users();
    QCOMPARE(anew.list.size(), 2);
    QCOMPARE(anew.list.text(anew.list[0].username), std::optional(QStringLiteral("ann")));
}

void TestApiService::unreachableHubFailsWithClientText()
{
    ApiService api(unreachableBaseUrl());
    const auto outcome = runToEnd(api.post(QStringLiteral("/api/auth/login")));
    QVERIFY(outcome.error);
    QVERIFY_THROWS_EXCEPTION(TransportError, std::rethrow_exception(outcome.error));
    QCOMPARE(errorText(outcome.error), QStringLiteral("Connection refused"));
    QCOMPARE(_log,
             QStringList{
                 QStringLiteral("[API] POST http://127.0.0.1:%1/api/auth/login").arg(api.baseUrl().section(':', -1))});
}

void TestApiService::logLineCarriesFullUrlBeforeSending()
{
    _hub->setReply(QStringLiteral("/api/admin/logs"), {200, R"({"logs":[]})"});
    ApiService api(_hub->baseUrl());
    // The connection ends when cleanup() deletes the hub, so it does not reach into later tests. A
    // failed check inside returns from the lambda only, but still fails the test.
    connect(_hub, &FakeHub::requestReceived, this, [this] {
        // The line is already out when the request reaches the hub.
        QCOMPARE(_log.size(), 1);
    });
    const auto outcome = runToEnd(api.get(QStringLiteral("/api/admin/logs"), Query{{"limit", "20"}}));
    QVERIFY(!outcome.error);
    QCOMPARE(_log, QStringList{"[API] GET " + _hub->baseUrl() + "/api/admin/logs?limit=20"});
    // value(0) yields an empty request when none arrived, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(_hub->requests().value(0).target, QStringLiteral("/api/admin/logs?limit=20"));
}

void TestApiService::queryIsFormEncodedInOrder()
{
    _hub->setReply(QStringLiteral("/api/updates/check"), {200, "{}"});
    ApiService api(_hub->baseUrl());
    // currentVersion stands before app, so sorting the parameters by name would show up as a wrong
    // order.
    const Query query{{"currentVersion", "1.0.0"}, {"app", "admin"}, {"q", "a b&c=d+e/é~*"}};
    QVERIFY(!runToEnd(api.get(QStringLiteral("/api/updates/check"), query)).error);
    // Form encoding turns the space into "+", and so a real "+" has to become %2B. The é goes out
    // as its two UTF-8 bytes, C3 and A9, while "~" and "*" stay as they are.
    QCOMPARE(_hub->requests().value(0).target,
             QStringLiteral("/api/updates/check?currentVersion=1.0.0&app=admin&q=a+b%26c%3Dd%2Be%2F%C3%A9~*"));
}

void TestApiService::headersBeforeAndAfterSignIn()
{
    _hub->setReply(QStringLiteral("/api/x"), {200, "{}"});
    ApiService api(_hub->baseUrl());
    QVERIFY(!runToEnd(api.get(QStringLiteral("/api/x"))).error);
    api.setToken(QStringLiteral("tok-123.abc"));
    QVERIFY(!runToEnd(api.get(QStringLiteral("/api/x"))).error);
    QVERIFY(!runToEnd(api.post(QStringLiteral("/api/x"))).error);
    QVERIFY(!runToEnd(api.deleteResource(QStringLiteral("/api/x"))).error);

    // In order of arrival: index 0 went out before setToken(), and 1 to 3 are the GET, POST and
    // DELETE after it.
    const auto& requests = _hub->requests();
    QCOMPARE(requests.size(), 4);
    QVERIFY(!requests[0].headers.contains("authorization"));
    // The content type is expected on all four, though none of them has a body.
    for (const auto& request : requests)
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    for (qsizetype i = 1; i < requests.size(); ++i)
        QCOMPARE(requests[i].headers.value("authorization"), QByteArray("Bearer tok-123.abc"));
}

void TestApiService::unusableTokenIsNeverSent_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("usable");
    // CR LF ends a header line, so this value would add a second header to the request if it were
    // sent as it is.
    QTest::newRow("CR LF and a header") << "abc\r\nX-Injected: yes" << false;
    QTest::newRow("line feed") << "abc\ndef" << false;
    QTest::newRow("beyond ASCII") << "abc\u00e9" << false;
    // The limit is inclusive: 4,096 characters pass and 4,097 are refused.
    QTest::newRow("4,096 characters") << QString(4096, u'x') << true;
    QTest::newRow("4,097 characters") << QString(4097, u'x') << false;
    QTest::newRow("16 MiB") << QString(16 * 1024 * 1024, u'x') << false;
}

void TestApiService::unusableTokenIsNeverSent()
{
    QFETCH(QString, token);
    QFETCH(bool, usable);
    _hub->setReply(QStringLiteral("/api/x"), {200, "{}"});
    ApiService api(_hub->baseUrl());
    // A refused token must leave the one set before it in force, so there has to be one to fall
    // back on.
    api.setToken(QStringLiteral("before"));
    if (usable) {
        api.setToken(token);
    } else {
        QVERIFY_THROWS_EXCEPTION(TypeError, api.setToken(token));
        // The macro above checks the type but does not hand over the exception, so the call is
        // repeated here to read its text.
        try {
            api.setToken(token);
        } catch (...) {
            QCOMPARE(errorText(std::current_exception()), QStringLiteral("The hub returned an invalid sign-in token"));
        }
    }
    QVERIFY(!runToEnd(api.get(QStringLiteral("/api/x"))).error);
    QCOMPARE(_hub->requests().size(), 1);
    // For "abc\ndef" the header must be "Bearer before"; for the 4,096 characters it is "Bearer "
    // and all of them, 4,103 bytes.
    QCOMPARE(_hub->requests().first().headers.value("authorization"),
             "Bearer " + (usable ? token.toLatin1() : "before"));
}

void TestApiService::postSendsJsonBodyOrNoneWithContentType()
{
    _hub->setReply(QStringLiteral("/api/auth/login"), {200, R"({"token":"t"})"});
    ApiService api(_hub->baseUrl());
    // The spaces around the password and its ä must arrive unchanged, so trimming or a wrong
    // encoding would fail the comparison.
    const QJsonObject body{{"username", "admin"}, {"password", " pässword "}};
    QVERIFY(!runToEnd(api.post(QStringLiteral("/api/auth/login"), body)).error);
    QVERIFY(!runToEnd(api.post(QStringLiteral("/api/auth/login"))).error);

    const auto& requests = _hub->requests();
    QCOMPARE(requests[0].method, QByteArray("POST"));
    // Compared as parsed objects, so key order and white space in the body do not matter.
    QCOMPARE(QJsonDocument::fromJson(requests[0].body).object(), body);
    QCOMPARE(requests[1].method, QByteArray("POST"));
    QVERIFY(requests[1].body.isEmpty());
    QCOMPARE(requests[1].headers.value("content-type"), QByteArray("application/json"));
}

void TestApiService::deleteResourceSendsDelete()
{
    _hub->setReply(QStringLiteral("/api/auth/users/7"), {200, R"({"success":true})"});
    ApiService api(_hub->baseUrl());
    QVERIFY(!runToEnd(api.deleteResource(QStringLiteral("/api/auth/users/7"))).error);
    QCOMPARE(_hub->requests().value(0).method, QByteArray("DELETE"));
    QCOMPARE(_log.value(0), "[API] DELETE " + _hub->baseUrl() + "/api/auth/users/7");
}

void TestApiService::requestsRunConcurrently()
{
    // The slow reply is started first and completes last; the others do not wait for it.
    _hub->setReply(QStringLiteral("/slow"), {200, R"({"n":1})", std::chrono::milliseconds(400)});
    _hub->setReply(QStringLiteral("/fast"), {200, R"({"n":2})"});
    ApiService api(_hub->baseUrl());
    QStringList completed;
    auto slow = api.get(QStringLiteral("/slow")).then([&](const QJsonObject&) { completed << "slow"; });
    auto fast1 = api.get(QStringLiteral("/fast")).then([&](const QJsonObject&) { completed << "fast"; });
    auto fast2 = api.get(QStringLiteral("/fast")).then([&](const QJsonObject&) { completed << "fast"; });
    QTRY_COMPARE(completed.size(), 3);
    // Requests run one after another would give slow, fast, fast. Both quick ones add the same
    // word, as their order between themselves is not part of the test.
    QCOMPARE(completed, (QStringList{"fast", "fast", "slow"}));
    QCOMPARE(_hub->requests().size(), 3);
}

void TestApiService::loopbackBypassesEnvironmentProxy()
{
    // Nothing listens on this port, so a request sent through the proxy would fail.
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(unusedPort()));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    _hub->setReply(QStringLiteral("/api/health"), {200, R"({"status":"ok"})"});
    ApiService api(_hub->baseUrl());
    const auto outcome = runToEnd(api.get(QStringLiteral("/api/health")));
    // Both settings hold for the whole process. They are undone before the first check, because a
    // failing QVERIFY returns at once and would leave them on for whatever runs next.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qunsetenv("http_proxy");
    QVERIFY(!outcome.error);
    QCOMPARE(_hub->requestCount(QStringLiteral("/api/health")), 1);
}

QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
