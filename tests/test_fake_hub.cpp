/*
 * Tests the fake hub by talking to it with Qt's own HTTP and WebSocket clients and with plain TCP
 * sockets. Client logs its socket's events as strings in order of arrival, so that a whole
 * connection can be compared with one list. The HTTP tests set or queue replies before they send
 * anything, then compare what arrives with the hub's own records: its requests, its held replies
 * and its replySent signal. The clients' signals need the event loop, which the QTRY macros run
 * while they wait.
 */
#include "fixtures/fake_hub.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using Event = FakeHub::SocketEvent;

namespace {

// A WebSocket client that writes down what happens to it, in order.
struct Client {
    explicit Client(const QString& url)
    {
        // Keeps a proxy configured for the system or the application from coming between the
        // client and the local hub.
        socket.setProxy(QNetworkProxy::NoProxy);
        QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { seen << QStringLiteral("connected"); });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
                         [this] { seen << QStringLiteral("error"); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket,
                         [this] { seen << QStringLiteral("disconnected"); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { seen << QStringLiteral("text ") + text; });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket, [this](const QByteArray& bytes) {
            seen << QStringLiteral("binary ") + QString::fromLatin1(bytes.toHex());
        });
        // Opened last, once the handlers above are connected, so that no event goes unrecorded.
        socket.open(QUrl(url));
    }

    // Holds for a refused handshake too: the socket then reports disconnected without ever having
    // been connected.
    bool ended() const { return seen.contains(QStringLiteral("disconnected")); }

    QStringList seen; // first, so that it outlives the socket's last signals
    QWebSocket socket;
};

} // namespace

class TestFakeHub : public QObject {
    Q_OBJECT
private slots:
    void socketScriptPlaysOnTheRestPort();
    void socketConnectionEnds_data();
    void socketConnectionEnds();
    void pushesReachEveryOpenSocket();
    void heldRepliesWaitForTheirRelease();
    void abortMidBodyCutsTheReply();
    void seventyConnectionsAtOnce();
};

void TestFakeHub::socketScriptPlaysOnTheRestPort()
{
    FakeHub hub;
    // The binary message holds the byte 0xff, which no valid UTF-8 text contains, so it has to
    // travel as bytes; the client logs it in hex as "binary 01ff".
    hub.setSocketScript({.refuseHandshake = false,
                         .events = {Event::text(0ms, R"({"type":"hub_online"})"), Event::binary(30ms, "\x01\xff"),
                                    Event::close(60ms)}});
    Client client(hub.socketUrl());

    QTRY_VERIFY(client.ended());
    QCOMPARE(client.seen, (QStringList{"connected", R"(text {"type":"hub_online"})", "binary 01ff", "disconnected"}));
    QCOMPARE(client.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QCOMPARE(hub.socketAttempts().size(), 1);
    QCOMPARE(hub.socketAttempts().first().target, QStringLiteral("/"));
    // A handshake is an HTTP GET as well, yet the hub lists it under socketAttempts and keeps it
    // out of its requests.
    QVERIFY(hub.requests().isEmpty());
    QTRY_VERIFY(hub.openSockets().isEmpty());
}

void TestFakeHub::socketConnectionEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("seen");

    // Qt keeps the close code at "normal" when no close frame came: the error tells them apart.
    QTest::newRow("clean close") << "close" << QStringList{"connected", "disconnected"};
    QTest::newRow("dropped connection") << "drop" << QStringList{"connected", "error", "disconnected"};
    QTest::newRow("refused handshake") << "refuse" << QStringList{"error", "disconnected"};
}

void TestFakeHub::socketConnectionEnds()
{
    QFETCH(QString, end);
    QFETCH(QStringList, seen);

    FakeHub hub;
    FakeHub::SocketScript script;
    script.refuseHandshake = end == u"refuse";
    if (end == u"close")
        script.events = {Event::close(20ms)};
    else if (end == u"drop")
        script.events = {Event::drop(20ms)};
    hub.enqueueSocketScript(script);
    Client first(hub.socketUrl());
    QTRY_VERIFY(first.ended());
    // A refusal comes as two errors: the answer, then the closed connection.
    first.seen.removeDuplicates();
    QCOMPARE(first.seen, seen);

    // The queued script was for one connection: the next one stays open.
    Client second(hub.socketUrl());
    QTRY_COMPARE(second.seen, QStringList{"connected"});
    QCOMPARE(hub.socketAttempts().size(), 2);
    QCOMPARE(hub.openSockets().size(), 1);
}

void TestFakeHub::pushesReachEveryOpenSocket()
{
    FakeHub hub;
    Client one(hub.socketUrl());
    Client two(hub.socketUrl());
    // Both handshakes must be through before the push, which could otherwise miss a socket that is
    // still connecting.
    QTRY_COMPARE(hub.openSockets().size(), 2);

    hub.sendToAll(QStringLiteral("pushed"));
    QTRY_COMPARE(one.seen, (QStringList{"connected", "text pushed"}));
    QTRY_COMPARE(two.seen, (QStringList{"connected", "text pushed"}));

    hub.dropAll();
    QTRY_VERIFY(one.ended() && two.ended());
    // Skips the two entries compared above and leaves how the connection ended: the error ahead of
    // "disconnected" marks a drop without a close frame.
    QCOMPARE(one.seen.mid(2), (QStringList{"error", "disconnected"}));
    QVERIFY(hub.openSockets().isEmpty());
}

void TestFakeHub::heldRepliesWaitForTheirRelease()
{
    FakeHub hub;
    // Queued replies are drawn in order, one for each request, and the standing reply serves once
    // the queue is empty. The three requests for /a in this test therefore draw "first", "second"
    // and "standing".
    hub.enqueueReply(QStringLiteral("/a"), {.body = "first"});
    hub.enqueueReply(QStringLiteral("/a"), {.body = "second"});
    hub.setReply(QStringLiteral("/a"), {.body = "standing"});
    hub.setReply(QStringLiteral("/b"), {.body = "b"});
    hub.hold(QStringLiteral("/a"));
    QSignalSpy sent(&hub, &FakeHub::replySent);

    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    QStringList finished;
    // Bodies are logged in order of completion, which is what the releases below are judged by.
    // The reply objects remain children of the manager and are deleted with it.
    QObject::connect(&client, &QNetworkAccessManager::finished, &client,
                     [&finished](QNetworkReply* reply) { finished << QString::fromUtf8(reply->readAll()); });
    const auto get = [&](const QString& path) { client.get(QNetworkRequest(QUrl(hub.baseUrl() + path))); };
    const auto before = std::chrono::steady_clock::now();
    get(QStringLiteral("/a"));
    get(QStringLiteral("/a?n=2"));
    get(QStringLiteral("/b"));

    QTRY_COMPARE(finished, QStringList{"b"});
    // Two are held, so the hold on /a catches /a?n=2 as well: the query takes no part in the
    // match.
    QTRY_COMPARE(hub.held().size(), 2);
    QVERIFY(hub.held().first().arrivedAt >= before);
    // The one signal so far belongs to /b; a held reply counts as sent only after its release.
    QCOMPARE(sent.count(), 1);

    // The later one first: each held request keeps the reply it drew on arrival.
    hub.releaseAt(1);
    QTRY_COMPARE(finished, (QStringList{"b", "second"}));
    QCOMPARE(hub.held().size(), 1);
    // Answers what is still held and ends the hold too: the next request for /a gets its reply
    // without another release.
    hub.release();
    QTRY_COMPARE(finished, (QStringList{"b", "second", "first"}));
    get(QStringLiteral("/a"));
    QTRY_COMPARE(finished.size(), 4);
    QCOMPARE(finished.last(), QStringLiteral("standing"));
    QTRY_COMPARE(sent.count(), 4);
    // Signal 0 was for /b and signal 1 for the first release, so both sides here are the target
    // with the query, /a?n=2.
    QCOMPARE(sent.at(1).first().value<HttpRequest>().target, hub.requests().value(1).target);
}

void TestFakeHub::abortMidBodyCutsTheReply()
{
    FakeHub hub;
    const QByteArray body(10000, 'x');
    hub.setReply(QStringLiteral("/cut"), {.body = body, .abortMidBody = true});
    QSignalSpy sent(&hub, &FakeHub::replySent);
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    // Declared after the manager, so the reply is deleted first and its parent has no chance to
    // delete it again.
    std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(QUrl(hub.baseUrl() + "/cut"))));

    QTRY_VERIFY(reply->isFinished());
    // The head arrives whole before the cut, so the client sees a plain 200 and only the error
    // tells that the body is incomplete.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY2(reply->error() != QNetworkReply::NoError, qPrintable(reply->errorString()));
    QVERIFY(reply->readAll().size() < body.size());
    // A reply that was cut still counts as sent, and counts once.
    QTRY_COMPARE(sent.count(), 1);
}

void TestFakeHub::seventyConnectionsAtOnce()
{
    FakeHub hub;
    hub.setReply(QStringLiteral("/n"), {.body = R"({"ok":true})"});
    // All connected before the hub's accept loop runs once: the backlog takes them in.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 70; ++i) {
        auto& socket = sockets.emplace_back(std::make_unique<QTcpSocket>());
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(QHostAddress::LocalHost, hub.port());
        QVERIFY2(socket->waitForConnected(1000), qPrintable(QStringLiteral("connection %1").arg(i + 1)));
        socket->write("GET /n HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // peek leaves the bytes in the buffer, so each retry sees the reply from its start; read would
    // lose a status line that had come in only partly.
    for (const auto& socket : sockets)
        QTRY_VERIFY(socket->peek(64).startsWith("HTTP/1.1 200 "));
    QCOMPARE(hub.requestCount(QStringLiteral("/n")), 70);
}

QTEST_MAIN(TestFakeHub)
#include "test_fake_hub.moc"
