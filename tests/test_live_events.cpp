#include "fixtures/dashboard_fixture.h"

#include "fixtures/loop_watchdog.h"
#include "services/live_events.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

using namespace std::chrono_literals;
using Event = FakeHub::SocketEvent;
using Script = FakeHub::SocketScript;

namespace {

// Milliseconds between the arrivals of consecutive connection attempts.
QList<qint64> gaps(const QList<FakeHub::Request>& attempts)
{
    // Holds one entry fewer than there are attempts, and none for zero or one. Arrivals at 0, 210
    // and 415 ms give 210 and 205.
    QList<qint64> result;
    for (qsizetype i = 1; i < attempts.size(); ++i)
        result << std::chrono::duration_cast<std::chrono::milliseconds>(attempts[i].arrivedAt
                                                                        - attempts[i - 1].arrivedAt)
                      .count();
    return result;
}

QString joined(const QList<qint64>& values)
{
    QStringList texts;
    for (qint64 value : values)
        texts << QString::number(value);
    return texts.join(QStringLiteral(", "));
}

// One unmasked frame from the hub: FIN and opcode in the first byte.
QByteArray frame(quint8 first, const QByteArray& payload, quint8 lengthBits = 0)
{
    QByteArray bytes(1, char(first));
    if (payload.size() < 126) {
        bytes += char(lengthBits | payload.size());
    } else {
        bytes += char(lengthBits | 126);
        bytes += char(payload.size() >> 8);
        bytes += char(payload.size() & 0xFF);
    }
    return bytes + payload;
}

// The same piece after a first one, without end: a hub that never stops sending.
FakeHub::Pieces endless(const QByteArray& first, const QByteArray& piece)
{
    // The lambda captures both arrays by value, because the hub asks for pieces long after the
    // _data function that built them has returned.
    return {[first, piece](qint64 index) { return index == 0 ? first : piece; }};
}

} // namespace

class TestLiveEvents : public QObject {
    Q_OBJECT
private slots:
    void urlFromBaseUrl_data();
    void urlFromBaseUrl();
    void connectsWithNothingOfItsOwn();
    void qualifyingEventsReload_data();
    void qualifyingEventsReload();
    void everyEventItsOwnLoad();
    void aFloodOfEventsKeepsSixteenLoadsInFlight();
    void descriptorsStayBoundedWhileRepliesStall_data();
    void descriptorsStayBoundedWhileRepliesStall();
    void reconnectsOncePerEnd_data();
    void reconnectsOncePerEnd();
    void refusedHandshakeAtTheRealPace();
    void stalledHandshakeIsAbandoned();
    void hubPastTheChannelsBoundsIsDropped_data();
    void hubPastTheChannelsBoundsIsDropped();
    void hubNotListening();
    void aHubThatAnswersPingsIsKept();
    void aHubThatStopsAnsweringIsLeft();
    void speaksWebSocketWithARealPeer();
    void loadsNoTls();
    void framesOutsideTheProtocolAreDropped_data();
    void framesOutsideTheProtocolAreDropped();
};

void TestLiveEvents::urlFromBaseUrl_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("url");
    QTest::newRow("hub") << "http://127.0.0.1:8080"
                         << "ws://127.0.0.1:8080";
    QTest::newRow("host by name") << "http://localhost:8080"
                                  << "ws://localhost:8080";
    QTest::newRow("first http only") << "http://httphost:1"
                                     << "ws://httphost:1";
}

void TestLiveEvents::urlFromBaseUrl()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, url);
    QCOMPARE(LiveEvents::urlFor(baseUrl), url);
}

void TestLiveEvents::connectsWithNothingOfItsOwn()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    // The channel's handshake runs beside the opening load, so the socket may still be missing
    // when the load is done.
    QTRY_COMPARE(f.hub().openSockets().size(), 1);
    const FakeHub::Request& handshake = f.hub().socketAttempts().first();
    QCOMPARE(handshake.target, QStringLiteral("/"));
    QVERIFY(!handshake.headers.contains("authorization"));
    QVERIFY(!handshake.headers.contains("sec-websocket-protocol"));
    QVERIFY(!handshake.headers.contains("cookie"));

    QWebSocket* socket = f.hub().openSockets().first();
    // These spies sit on the hub's end of the connection, so they count what the dashboard sends,
    // not the event it receives.
    QSignalSpy texts(socket, &QWebSocket::textMessageReceived);
    QSignalSpy binaries(socket, &QWebSocket::binaryMessageReceived);
    f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
    // Two loads: the opening one and the one the event caused.
    QTRY_COMPARE(f.loadsStarted(), 2);
    QTRY_VERIFY(!f.state().isLoading);
    // Leaves time for a late message from the dashboard to reach the hub before the spies are
    // read.
    QTest::qWait(100);
    QCOMPARE(texts.size() + binaries.size(), 0);
    QVERIFY(f.notices.isEmpty());
}

void TestLiveEvents::qualifyingEventsReload_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("reloads"); // by the message itself

    const int text = int(Event::Kind::Text);
    QTest::newRow("user_approved") << text << QByteArray(R"({"type":"user_approved","user_id":4})") << 1;
    QTest::newRow("user_registered") << text << QByteArray(R"({"type":"user_registered","user_id":9,"username":"sam"})")
                                     << 1;
    QTest::newRow("file_shared") << text << QByteArray(R"({"type":"file_shared"})") << 1;
    QTest::newRow("hub_online") << text << QByteArray(R"({"type":"hub_online"})") << 1;
    QTest::newRow("other type") << text << QByteArray(R"({"type":"user_denied"})") << 0;
    QTest::newRow("type in capitals") << text << QByteArray(R"({"type":"HUB_ONLINE"})") << 0;
    QTest::newRow("type not text") << text << QByteArray(R"({"type":1})") << 0;
    QTest::newRow("no type") << text << QByteArray(R"({"kind":"file_shared"})") << 0;
    QTest::newRow("a list") << text << QByteArray(R"([{"type":"file_shared"}])") << 0;
    QTest::newRow("a bare text") << text << QByteArray(R"("file_shared")") << 0;
    QTest::newRow("not JSON") << text << QByteArray("file_shared") << 0;
    QTest::newRow("empty") << text << QByteArray() << 0;
    QTest::newRow("binary") << int(Event::Kind::Binary) << QByteArray(R"({"type":"file_shared"})") << 0;
}

void TestLiveEvents::qualifyingEventsReload()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, message);
    QFETCH(int, reloads);
    DashboardFixture f;
    f.hub().setSocketScript({false,
                             {Event{50ms, Event::Kind(kind), message},
                              // A qualifying event after it still reloads: the connection stayed.
                              Event::text(400ms, R"({"type":"file_shared"})")}});
    QVERIFY(f.openLoaded());
    QTRY_COMPARE(f.loadsStarted(), 1 + reloads + 1);
    QTest::qWait(200);
    QCOMPARE(f.loadsStarted(), 1 + reloads + 1);
    QCOMPARE(f.hub().socketAttempts().size(), 1);
    QVERIFY(f.notices.isEmpty());
}

void TestLiveEvents::everyEventItsOwnLoad()
{
    DashboardFixture f;
    // The events come 1 ms apart, so later ones arrive while earlier loads may still be running.
    // They must not be merged at this small number.
    f.hub().setSocketScript(
        {false,
         {Event::text(50ms, R"({"type":"user_approved"})"), Event::text(51ms, R"({"type":"file_shared"})"),
          Event::text(52ms, R"({"type":"hub_online"})")}});
    QVERIFY(f.openLoaded());
    // A load makes seven requests: 7 for the opening one and 3 * 7 = 21 for the events.
    QTRY_COMPARE(f.hub().requests().size(), 7 + 21);
    QTRY_VERIFY(!f.state().isLoading);
    QTest::qWait(100);
    QCOMPARE(f.hub().requests().size(), 28);
}

void TestLiveEvents::aFloodOfEventsKeepsSixteenLoadsInFlight()
{
    constexpr int kBound = 16;
    const QString event = QStringLiteral(R"({"type":"file_shared"})");
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    QTRY_COMPARE(f.hub().openSockets().size(), 1);
    f.hub().hold();
    f.serve(loadReplies(2));
    // Below the bound each event has a load of its own.
    for (int n = 0; n < 10; ++n)
        f.hub().sendToAll(event);
    QTRY_COMPARE(f.hub().held().size(), 10 * 7);
    for (int n = 0; n < 2000; ++n)
        f.hub().sendToAll(event);
    QTRY_COMPARE(f.hub().held().size(), kBound * 7);
    QTest::qWait(300);
    QCOMPARE(f.hub().held().size(), kBound * 7);

    // The events past the bound make one load, started when the first ends, and it is
    // the one that shows.
    f.serve(loadReplies(3));
    f.hub().release();
    QTRY_COMPARE(f.loadsStarted(), 1 + kBound + 1);
    QTRY_VERIFY(!f.state().isLoading);
    QTRY_COMPARE(f.state().health->value(QStringLiteral("connectedUsers")).toInt(), 3);
    QTest::qWait(200);
    QCOMPARE(f.loadsStarted(), 1 + kBound + 1);
    QCOMPARE(generationOf(f.state().files), 3);
    QVERIFY(f.notices.isEmpty());

    // The console still answers events.
    f.serve(loadReplies(4));
    f.hub().sendToAll(event);
    QTRY_COMPARE(generationOf(f.state().files), 4);
    QCOMPARE(f.loadsStarted(), 1 + kBound + 2);
}

void TestLiveEvents::descriptorsStayBoundedWhileRepliesStall_data()
{
    QTest::addColumn<FakeHub::Reply>("reply");
    // Every reply of a load; the no-byte limit below is 300 ms: the first is cut by it,
    // the second never is (about 2.5 s, a byte every 100 ms).
    QTest::newRow("never answers") << FakeHub::Reply{.neverAnswer = true};
    // The body is 23 spaces and "{}", 25 bytes in all. Leading spaces are valid JSON, so it still
    // parses as an object once it is complete.
    QTest::newRow("drips") << FakeHub::Reply{.body = QByteArray(23, ' ') + "{}", .dripEvery = 100ms};
}

void TestLiveEvents::descriptorsStayBoundedWhileRepliesStall()
{
    QFETCH(FakeHub::Reply, reply);
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    if (!descriptors.exists())
        QSKIP("the open descriptors cannot be counted here");
    const auto inUse = [&] {
        return int(descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    };
    DashboardFixture f(true, 300ms);
    QVERIFY(f.openLoaded());
    QTRY_COMPARE(f.hub().openSockets().size(), 1);
    const int before = inUse();
    for (const dashboard_load::Request& request : dashboard_load::requests())
        f.hub().setReply(request.path, reply);

    // Events for two seconds, 200 a second; each connection is counted at both its
    // ends, the hub being in this process, and a closed one may linger a moment.
    int most = before;
    QTimer events;
    QObject::connect(&events, &QTimer::timeout, &events, [&] {
        f.hub().sendToAll(QStringLiteral(R"({"type":"file_shared"})"));
        most = std::max(most, inUse());
    });
    events.start(5);
    QTest::qWait(2000);
    events.stop();
    QVERIFY2(most <= before + 2 * 16 * 7 + 32,
             qPrintable(QStringLiteral("%1 descriptors at most, %2 before").arg(most).arg(before)));

    // Once the hub answers again, so does the console.
    f.serve(loadReplies(2));
    f.hub().sendToAll(QStringLiteral(R"({"type":"file_shared"})"));
    QTRY_COMPARE_WITH_TIMEOUT(generationOf(f.state().logs), 2, 10000);
    QTRY_VERIFY(inUse() <= before + 16);
}

void TestLiveEvents::reconnectsOncePerEnd_data()
{
    QTest::addColumn<Script>("first");
    // Each connection that opens after another attempt reloads once: events may have
    // been missed meanwhile.
    QTest::addColumn<int>("connectedAgain");
    QTest::newRow("closed by the hub") << Script{false, {Event::close(50ms)}} << 3;
    QTest::newRow("connection dropped") << Script{false, {Event::drop(50ms)}} << 3;
    QTest::newRow("handshake refused") << Script{true, {}} << 1;
    QTest::newRow("message over the size limit") << Script{false, {Event::text(50ms, QByteArray(70000, 'x'))}} << 3;
}

void TestLiveEvents::reconnectsOncePerEnd()
{
    QFETCH(Script, first);
    QFETCH(int, connectedAgain);
    DashboardFixture f;
    // Three connections end as the row says; the fourth stays.
    for (int i = 0; i < 3; ++i)
        f.hub().enqueueSocketScript(first);
    QVERIFY(f.openLoaded());
    const auto delay = DashboardFixture::fastTimings().reconnectDelay.count();
    QTRY_COMPARE_WITH_TIMEOUT(f.hub().socketAttempts().size(), 4, 5000);
    QTRY_COMPARE(f.hub().openSockets().size(), 1);
    QTest::qWait(int(delay) * 3);
    QCOMPARE(f.hub().socketAttempts().size(), 4);

    // One attempt per end, each the delay after it: never two at once, never sooner.
    const QList<qint64> between = gaps(f.hub().socketAttempts());
    for (qint64 gap : between)
        QVERIFY2(gap >= delay && gap < delay + 500, qPrintable(joined(between)));

    // Events come again on the new connection.
    const int loads = f.loadsStarted();
    f.hub().sendToAll(QStringLiteral(R"({"type":"hub_online"})"));
    QTRY_COMPARE(f.loadsStarted(), loads + 1);
    // No message of the ended connections reloaded.
    QCOMPARE(f.loadsStarted(), 1 + connectedAgain + 1);
    QVERIFY(f.notices.isEmpty());
    // The hub answered every attempt, if only to refuse it: it is reachable.
    QVERIFY(f.state().hubReachable);
    QVERIFY(!f.find(QStringLiteral("hubStrip"))->isVisibleTo(f.screen.get()));
}

void TestLiveEvents::refusedHandshakeAtTheRealPace()
{
    DashboardFixture f;
    f.hub().setSocketScript({true, {}});
    // Default Timings replace the fixture's fast ones, so this test runs at the pace of real use.
    // Three attempts take two delays of about 3 s, which fits in the 8 s allowed.
    QVERIFY(f.openLoaded(Timings{}));
    QTRY_COMPARE_WITH_TIMEOUT(f.hub().socketAttempts().size(), 3, 8000);
    const QList<qint64> between = gaps(f.hub().socketAttempts());
    for (qint64 gap : between)
        QVERIFY2(gap >= 3000 && gap < 3500, qPrintable(joined(between)));
    QVERIFY(f.notices.isEmpty());
}

void TestLiveEvents::stalledHandshakeIsAbandoned()
{
    // A hub that takes the connection and never answers its handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> accepted;
    connect(&silent, &QTcpServer::newConnection, &silent, [&] { accepted << silent.nextPendingConnection(); });

    LiveEvents events(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), 100ms, 300ms, 1min);
    events.open();
    QTRY_COMPARE(accepted.size(), 1);
    // Abandoned after the handshake time, and tried again after the reconnect delay.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 2, 2000);
    QTRY_COMPARE(accepted.first()->state(), QAbstractSocket::UnconnectedState);
}

void TestLiveEvents::hubPastTheChannelsBoundsIsDropped_data()
{
    QTest::addColumn<FakeHub::Pieces>("raw");
    QTest::addColumn<bool>("afterUpgrade");
    // The status line promises the upgrade, but neither header row ever sends the blank line that
    // would end the headers.
    const QByteArray statusLine = "HTTP/1.1 101 Switching Protocols\r\n";
    QTest::newRow("handshake header line that never ends")
        << endless(statusLine + "X-Long: ", QByteArray(16 * 1024, 'a')) << false;
    // Each line is short here, so a limit on line length alone would not stop it; the headers as a
    // whole have to be bounded.
    QTest::newRow("handshake header lines without end")
        << endless(statusLine, QByteArray("X-Line: b\r\n").repeated(2048)) << false;
    // Each ping asks for a pong, and the hub reads none of them.
    const QByteArray ping("\x89\x00", 2);
    QTest::newRow("pings, never reading") << endless(ping, ping.repeated(8192)) << true;
}

void TestLiveEvents::hubPastTheChannelsBoundsIsDropped()
{
    QFETCH(FakeHub::Pieces, raw);
    QFETCH(bool, afterUpgrade);
    FakeHub hub;
    hub.enqueueRawSocket(raw, afterUpgrade);
    const auto reconnect = 200ms;
    LiveEvents events(hub.baseUrl(), reconnect, 10s, 1min);
    QSignalSpy changed(&events, &LiveEvents::dataChanged);
    LoopWatchdog watchdog;
    events.open();

    // Dropped at once, long before the handshake time, and tried again after the delay.
    QTRY_COMPARE_WITH_TIMEOUT(hub.socketAttempts().size(), 2, 3000);
    const qint64 gap = gaps(hub.socketAttempts()).first();
    QVERIFY2(gap >= reconnect.count() && gap < reconnect.count() + 1000, qPrintable(QString::number(gap)));
    QVERIFY2(watchdog.longestStall() < 100, qPrintable(QString::number(watchdog.longestStall())));

    // The next connection is an ordinary one.
    QTRY_COMPARE(hub.openSockets().size(), 1);
    hub.sendToAll(QStringLiteral(R"({"type":"hub_online"})"));
    QTRY_COMPARE(changed.size(), 1);
}

void TestLiveEvents::hubNotListening()
{
    LiveEvents events(unreachableBaseUrl(), 200ms, 10s, 1min);
    auto* socket = events.findChild<QAbstractSocket*>();
    QVERIFY(socket);
    QList<std::chrono::steady_clock::time_point> attempts;
    connect(socket, &QAbstractSocket::stateChanged, this, [&](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            attempts << std::chrono::steady_clock::now();
    });
    events.open();
    QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 5, 3000);
    for (qsizetype i = 1; i < attempts.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(attempts[i] - attempts[i - 1]);
        QVERIFY2(gap >= 200ms && gap < 700ms, qPrintable(QString::number(gap.count())));
    }
}

void TestLiveEvents::aHubThatAnswersPingsIsKept()
{
    FakeHub hub;
    LiveEvents events(hub.baseUrl(), 100ms, 300ms, 200ms);
    QSignalSpy unreachable(&events, &LiveEvents::hubUnreachable);
    events.open();
    QTRY_COMPARE(hub.openSockets().size(), 1);
    // Seven quiet spells, each ended by the peer's pong.
    QTest::qWait(1500);
    QCOMPARE(hub.socketAttempts().size(), 1);
    QCOMPARE(hub.openSockets().size(), 1);
    QCOMPARE(unreachable.size(), 0);
}

void TestLiveEvents::aHubThatStopsAnsweringIsLeft()
{
    // Frozen: the connection upgraded, then not a byte, not even a pong; the next
    // connections are taken and never answered.
    FakeHub hub;
    const FakeHub::Pieces silence{[](qint64) { return QByteArray(); }, 0ms, FakeHub::Pieces::End::StayOpen};
    hub.enqueueRawSocket(silence, true);
    hub.enqueueRawSocket(silence);
    hub.enqueueRawSocket(silence);
    LiveEvents events(hub.baseUrl(), 100ms, 300ms, 400ms);
    QSignalSpy unreachable(&events, &LiveEvents::hubUnreachable);
    events.open();
    QTRY_COMPARE(hub.socketAttempts().size(), 1);
    const auto opened = std::chrono::steady_clock::now();

    // Pinged after 400 ms of quiet and left 400 ms later, not at the ping; tried again
    // after the delay. The bounds allow for coarse timers and this loop's polling.
    QTRY_COMPARE_WITH_TIMEOUT(hub.socketAttempts().size(), 2, 3000);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened);
    QVERIFY2(left >= 700ms && left < 2000ms, qPrintable(QString::number(left.count())));
    QCOMPARE(unreachable.size(), 0);
    // The unanswered ping and the unanswered handshake after it: two attempts unheard.
    QTRY_COMPARE_WITH_TIMEOUT(unreachable.size(), 1, 2000);
}

void TestLiveEvents::speaksWebSocketWithARealPeer()
{
    FakeHub hub;
    LiveEvents events(hub.baseUrl(), 200ms, 10s, 1min);
    QSignalSpy changed(&events, &LiveEvents::dataChanged);
    events.open();
    QTRY_COMPARE(hub.openSockets().size(), 1);
    QWebSocket* peer = hub.openSockets().first();

    // A ping is answered with its own payload.
    QSignalSpy pongs(peer, &QWebSocket::pong);
    peer->ping("are you there");
    QTRY_COMPARE(pongs.size(), 1);
    QCOMPARE(pongs.first().at(1).toByteArray(), QByteArray("are you there"));

    // A message in fragments of 5 bytes counts once, whole.
    peer->setOutgoingFrameSize(5);
    peer->sendTextMessage(QStringLiteral(R"({"type":"file_shared","by":"ä"})"));
    QTRY_COMPARE(changed.size(), 1);

    // Closed by the hub: the close is answered, and one new connection follows.
    QSignalSpy closed(peer, &QWebSocket::disconnected);
    peer->close();
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QTRY_COMPARE(hub.socketAttempts().size(), 2);
    QTest::qWait(600);
    QCOMPARE(hub.socketAttempts().size(), 2);
}

void TestLiveEvents::loadsNoTls()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.exists())
        QSKIP("no /proc/self/maps here");
    // This program's own fake hubs load TLS: the channel is checked in a process of its own.
    if (!qEnvironmentVariableIsSet("LIVE_EVENTS_ALONE")) {
        QProcess alone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LIVE_EVENTS_ALONE"), QStringLiteral("1"));
        alone.setProcessEnvironment(environment);
        alone.setProcessChannelMode(QProcess::ForwardedChannels);
        alone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("loadsNoTls")});
        QVERIFY(alone.waitForFinished(30000));
        QCOMPARE(alone.exitCode(), 0);
        return;
    }
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress::LocalHost));
    LiveEvents events(QStringLiteral("http://127.0.0.1:%1").arg(hub.serverPort()), 100ms, 10s, 1min);
    events.open();
    QTRY_VERIFY(hub.hasPendingConnections());
    // The ws:// channel needs no TLS library, and OpenSSL takes megabytes.
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libssl"));
}

void TestLiveEvents::framesOutsideTheProtocolAreDropped_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("afterUpgrade");
    QTest::addColumn<bool>("dropped");
    const QByteArray event = R"({"type":"hub_online"})";
    const QByteArray padded = R"({"type":"hub_online","pad":")" + QByteArray(200, ' ') + R"("})";
    QTest::newRow("a whole text frame") << frame(0x81, event) << true << false;
    QTest::newRow("a 16-bit length") << frame(0x81, padded) << true << false;
    QTest::newRow("a ping between fragments")
        << frame(0x01, event.left(6)) + frame(0x89, "x") + frame(0x80, event.mid(6)) << true << false;
    QTest::newRow("masked by the hub") << frame(0x81, QByteArray(4, '\0') + event, 0x80) << true << true;
    QTest::newRow("a reserved bit") << frame(0xC1, event) << true << true;
    QTest::newRow("a continuation with nothing to continue") << frame(0x80, event) << true << true;
    QTest::newRow("a new message inside one") << frame(0x01, event.left(6)) + frame(0x81, event) << true << true;
    QTest::newRow("a ping in fragments") << frame(0x09, "x") << true << true;
    QTest::newRow("an unknown opcode") << frame(0x83, event) << true << true;
    QTest::newRow("a length past 64 KiB announced")
        << QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x01", 10) << true << true;
    QTest::newRow("a handshake accepting another key")
        << "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"
               + frame(0x81, event)
        << false << true;
    QTest::newRow("a handshake without the upgrade")
        << "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" + frame(0x81, event) << false << true;
}

void TestLiveEvents::framesOutsideTheProtocolAreDropped()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, afterUpgrade);
    QFETCH(bool, dropped);
    FakeHub hub;
    hub.enqueueRawSocket(
        {[raw](qint64 index) { return index == 0 ? raw : QByteArray(); }, 0ms, FakeHub::Pieces::End::StayOpen},
        afterUpgrade);
    LiveEvents events(hub.baseUrl(), 200ms, 10s, 1min);
    QSignalSpy changed(&events, &LiveEvents::dataChanged);
    events.open();
    if (dropped) {
        QTRY_COMPARE(hub.socketAttempts().size(), 2);
        QCOMPARE(changed.size(), 0);
    } else {
        QTRY_COMPARE(changed.size(), 1);
        QTest::qWait(400);
        QCOMPARE(hub.socketAttempts().size(), 1);
    }
}

QTEST_MAIN(TestLiveEvents)
#include "test_live_events.moc"
