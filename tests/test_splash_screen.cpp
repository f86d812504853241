/*
 * Boots the splash screen against a local fake hub and checks what comes out of it: the status
 * texts, the console lines, the requests sent and the ready callback. A boot test prepares the
 * hub's replies and a BootConfig, then builds a Boot, whose constructor shows the screen; the test
 * then waits for an outcome and compares the record. The replies have to be in place before the
 * Boot exists, since polling may start soon after. The process's current directory is shared
 * state, kept free of a hub for the whole run. The last two tests need no boot and check the
 * entrance curves and the view directly.
 */
#include "fixtures/console_recorder.h"
#include "fixtures/download_server.h"
#include "fixtures/fake_hub.h"
#include "fixtures/files.h"

#include "features/splash/splash_screen.h"
#include "features/splash/splash_view.h"
#include "services/api_service.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Replies = QList<FakeHub::Reply>;

namespace {

const QString kHealth = QStringLiteral("/api/health");
// The status after the attempts run out. A hub that was launched and then ended gives a different
// text, checked in aHubThatEndsStopsThePoll.
const QString kFailed = QStringLiteral("Server not reachable — check connection");

// A boot with short waits, Node.js present ("sh" always is) and no hub on disk.
BootConfig fastBoot(const QString& folder)
{
    // Fields not set here keep their defaults. One of them is healthAttempts: the tests that count
    // to 20 rest on its default.
    BootConfig config;
    config.timings.bootStartDelay = 10ms;
    config.timings.healthRetryDelay = 10ms;
    // Long enough that a loaded machine still gets each request out before it.
    config.timings.healthReplyTimeout = 300ms;
    config.timings.readyHandOverDelay = 10ms;
    config.timings.afterInstallerWait = 10ms;
    config.nodeCommand = QStringLiteral("sh");
    // Ties the search for a hub to the given folder. aHubThatEndsStopsThePoll puts its script
    // below a folder that is not the current directory, so the boot has to find it through this
    // path.
    config.executablePath = folder + QStringLiteral("/console");
    return config;
}

// One boot screen with what it reports: the status texts as drawn and the calls back.
struct Boot {
    // The callback only captures this: readyCalls is initialised after screen, so a call made
    // while the screen is being built would be lost when the counter is set to 0.
    Boot(const QString& baseUrl, BootConfig config)
        : api(baseUrl), screen(std::make_unique<AdminSplashScreen>(
                            api, [this] { ++readyCalls; }, nullptr, config))
    {
        // Connected once the screen is built, so a text set during construction is not recorded.
        // One entry is added per signal, even when the text has not changed, which lets the tests
        // notice a redundant redraw.
        QObject::connect(&screen->state(), &ScreenState::changed, screen.get(),
                         [this] { statuses << screen->state().statusText; });
        screen->show();
    }

    // True once the boot was handed over or has failed. serverReady alone does not count, because
    // the hand-over wait still follows it. The null check covers a screen that a test has already
    // reset.
    bool ended() const { return readyCalls > 0 || (screen && screen->state().bootFailed); }

    // Declared before screen, which is built with it, so that it is destroyed after the screen.
    ApiService api;
    std::unique_ptr<AdminSplashScreen> screen;
    int readyCalls = 0;
    QStringList statuses;
    // Has to stand before recorder, which is constructed with it and fills it.
    QStringList lines;
    ConsoleRecorder recorder{lines}; // last, so that it stops before the screen goes
};

} // namespace

// Qt Test runs the private slots in order. A _data slot fills the table for the slot of the same
// name, which then runs once per row with its own hub and Boot; initTestCase and cleanupTestCase
// run once around them all.
class TestSplashScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void healthPollRoads_data();
    void healthPollRoads();
    void nothingListeningCountsTwentyAttempts();
    void aHubThatEndsStopsThePoll_data();
    void aHubThatEndsStopsThePoll();
    void tryAgainRunsTheBootAnew();
    void realTimingsHandOverOnce();
    void disposedScreenIsLeftAlone_data();
    void disposedScreenIsLeftAlone();
    void entranceCurves();
    void viewFollowsTheState_data();
    void viewFollowsTheState();

private:
    // Shared by the tests that want no hub on disk, so nothing may write a server_core folder into
    // it. The test that needs a hub script makes a folder of its own.
    QTemporaryDir _folder;
    QString _previousDir;
};

void TestSplashScreen::initTestCase()
{
    // The relative candidates look in the current directory: make it one without a hub.
    QVERIFY(_folder.isValid());
    _previousDir = QDir::currentPath();
    QDir::setCurrent(_folder.path());
}

void TestSplashScreen::cleanupTestCase()
{
    // Leaves the folder before the destructor of _folder removes it; some systems refuse to delete
    // a directory that is in use as the current one.
    QDir::setCurrent(_previousDir);
}

void TestSplashScreen::healthPollRoads_data()
{
    // Replies used up one by one before the standing reply takes over.
    QTest::addColumn<Replies>("first");
    QTest::addColumn<FakeHub::Reply>("standing");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<int>("requests");

    const FakeHub::Reply ok{.status = 200, .body = R"({"status":"ok"})"};
    // The body is the healthy one, so only the status code can make this attempt fail.
    const FakeHub::Reply unavailable{.status = 503, .body = R"({"status":"ok"})"};
    QTest::newRow("healthy at once") << Replies{} << ok << true << 1;
    // Six 503 replies and then the standing 200 make 6 + 1 = 7 requests.
    QTest::newRow("healthy on attempt 7") << Replies(6, unavailable) << ok << true << 7;
    QTest::newRow("200 with another status")
        << Replies{} << FakeHub::Reply{.body = R"({"status":"starting"})"} << false << 20;
    QTest::newRow("200 with a status that is no text")
        << Replies{} << FakeHub::Reply{.body = R"({"status":true})"} << false << 20;
    QTest::newRow("200 without status") << Replies{} << FakeHub::Reply{.body = "{}"} << false << 20;
    QTest::newRow("non-200 with ok") << Replies{} << unavailable << false << 20;
    QTest::newRow("empty body") << Replies{} << FakeHub::Reply{.body = ""} << false << 20;
    QTest::newRow("plain-text body") << Replies{} << FakeHub::Reply{.body = "ok", .contentType = "text/plain"} << false
                                     << 20;
    QTest::newRow("list body") << Replies{} << FakeHub::Reply{.body = R"([{"status":"ok"}])"} << false << 20;
    // Here each attempt ends through healthReplyTimeout: 20 × 300 ms is about 6 s, which fits in
    // the 20 s the test waits.
    QTest::newRow("accepts and never answers") << Replies{} << FakeHub::Reply{.neverAnswer = true} << false << 20;
}

void TestSplashScreen::healthPollRoads()
{
    QFETCH(Replies, first);
    QFETCH(FakeHub::Reply, standing);
    QFETCH(bool, ready);
    QFETCH(int, requests);

    FakeHub hub;
    for (const FakeHub::Reply& reply : first)
        hub.enqueueReply(kHealth, reply);
    hub.setReply(kHealth, standing);
    Boot boot(hub.baseUrl(), fastBoot(_folder.path()));

    QTRY_VERIFY_WITH_TIMEOUT(boot.ended(), 20000);
    // Several times the 10 ms retry and hand-over delays, so that a surplus request or a second
    // ready call would show up in the counts below.
    QTest::qWait(50);
    QCOMPARE(hub.requestCount(kHealth), requests);
    QCOMPARE(boot.readyCalls, ready ? 1 : 0);
    QCOMPARE(boot.screen->state().serverReady, ready);
    QCOMPARE(boot.screen->state().bootFailed, !ready);
    QCOMPARE(boot.lines.contains(QStringLiteral("[BOOT] Health check OK — server is running")), ready);
    // A failed attempt is silent: no line of its own.
    QCOMPARE(boot.lines.filter(QStringLiteral("health"), Qt::CaseInsensitive).size(), ready ? 1 : 0);

    const QString last = QStringLiteral("Connecting to hub... (%1/20)").arg(requests);
    // The index is -1 when the text never appeared; without the check that follows, mid() would
    // start at 0 and the comparison would fail with a less helpful message.
    const qsizetype lastAttempt = boot.statuses.indexOf(last);
    QVERIFY2(lastAttempt >= 0, qPrintable(boot.statuses.join(u'|')));
    // Exactly one text may follow the last attempt. With 7 requests, "(7/20)" is followed by the
    // ready text alone, so an "(8/20)" would fail here.
    QCOMPARE(boot.statuses.mid(lastAttempt + 1), QStringList{ready ? QStringLiteral("Server ready ✓") : kFailed});

    const FakeHub::Request& request = hub.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, kHealth);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // The health check is sent without credentials.
    QVERIFY(!request.headers.contains("authorization"));
}

void TestSplashScreen::nothingListeningCountsTwentyAttempts()
{
    // Nothing accepts the connection, so attempts fail without any HTTP reply, unlike the rows of
    // healthPollRoads.
    Boot boot(unreachableBaseUrl(), fastBoot(_folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(boot.ended(), 20000);
    QTest::qWait(50);

    // Every drawn status, in order: the launch's own texts give way to the first
    // attempt's before a redraw, and the poll's failure text to the boot's.
    QStringList expected{QStringLiteral("Starting backend server...")};
    for (int n = 1; n <= 20; ++n)
        expected << QStringLiteral("Connecting to hub... (%1/20)").arg(n);
    expected << kFailed;
    // Compares the whole list, 1 + 20 + 1 = 22 entries, so a repeated or extra redraw fails as
    // well as a missing one.
    QCOMPARE(boot.statuses, expected);
    QVERIFY(boot.screen->state().bootFailed);
    QCOMPARE(boot.readyCalls, 0);
    QCOMPARE(boot.lines, QStringList{QStringLiteral("[BOOT] server_core/src/index.js not found on disk")});
}

void TestSplashScreen::aHubThatEndsStopsThePoll_data()
{
    // The hub is a shell script, run by "sh" in the place of node.
    QTest::addColumn<QByteArray>("hub");
    QTest::addColumn<bool>("otherHubAnswers"); // one already running serves the port
    QTest::addColumn<QString>("detail"); // "%PORT": the hub's port; none: the boot is ready

    // Imitates Node.js failing to bind its port: the useful line sits between a source excerpt and
    // a stack trace, and the last line is only the version. The script always says 8080, while the
    // expected detail carries the port of the base URL.
    const QByteArray portTaken = "printf 'node:events:491\\n      throw er;\\n\\n' >&2\n"
                                 "echo 'Error: listen EADDRINUSE: address already in use 127.0.0.1:8080' >&2\n"
                                 "printf '    at Server.setupListenHandle\\n\\nNode.js v18.19.0\\n' >&2\nexit 1\n";
    QTest::newRow("port taken") << portTaken << false << "Port %PORT is already in use by another program";
    // The launched hub ends in the same way, but the poll gets a healthy answer from the one
    // already running, so the boot counts as ready.
    QTest::newRow("port taken by a hub that answers") << portTaken << true << QString();
    // Its last line as plain text: no bidi controls, at most 200 characters.
    QTest::newRow("its own reason, long")
        << QByteArray("printf 'starting\\nHub failed: \\342\\200\\256evil\\342\\200\\254 %0300d\\n' 7 >&2\nexit 1\n")
        << false << QStringLiteral("Hub failed: evil ") + QString(182, u'0') + u'…';
    // No output and exit code 0 still count as a stopped hub; the detail is then empty.
    QTest::newRow("ends without a word") << QByteArray("exit 0\n") << false << "";
}

void TestSplashScreen::aHubThatEndsStopsThePoll()
{
    QFETCH(QByteArray, hub);
    QFETCH(bool, otherHubAnswers);
    QFETCH(QString, detail);
    QTemporaryDir folder;
    // The script keeps the name the boot looks for; its .js ending does not matter to "sh".
    QVERIFY(writeFile(folder.filePath(QStringLiteral("server_core/src/index.js")), hub));
    FakeHub other;
    other.setReply(kHealth, otherHubAnswers ? FakeHub::Reply{.body = R"({"status":"ok"})"}
                                            : FakeHub::Reply{.status = 503, .body = "{}"});
    // With the 200 ms retry delay set below, twenty attempts take nearly 4 s, while the scripts
    // print a few lines and exit.
    BootConfig config = fastBoot(folder.path());
    // Time for the hub to end before the attempts run out.
    config.timings.healthRetryDelay = 200ms;
    Boot boot(other.baseUrl(), config);

    QTRY_VERIFY_WITH_TIMEOUT(boot.ended(), 20000);
    QTest::qWait(50);
    QCOMPARE(boot.readyCalls, otherHubAnswers ? 1 : 0);
    // The checks below describe a failed boot and do not apply to this row.
    if (otherHubAnswers)
        return;
    const AdminSplashScreenState& state = boot.screen->state();
    QVERIFY(state.bootFailed);
    QCOMPARE(state.statusText, QStringLiteral("The hub stopped before it answered"));
    // In the long row the two bidi controls around "evil" are dropped. "Hub failed: evil " has 17
    // characters, so 182 zeros and the ellipsis bring it to 200; the script itself prints 300
    // digits.
    QCOMPARE(state.failureDetail,
             QString(detail).replace(QStringLiteral("%PORT"), QString::number(QUrl(other.baseUrl()).port())));
    // The attempt after the end fails too, and the poll stops there: not all twenty.
    QVERIFY2(other.requestCount(kHealth) < 20, qPrintable(boot.statuses.join(u'|')));
    QVERIFY(boot.lines.filter(QStringLiteral("[SERVER ERR] ")).size() >= (detail.isEmpty() ? 0 : 1));

    // What the screen shows: the reason under the status line, and Try Again.
    const auto* shown = boot.screen->findChild<QLabel*>(QStringLiteral("failureDetail"));
    // The detail can hold text from the hub's own output, so markup in it has to appear as written
    // instead of being rendered.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    QCOMPARE(shown->text(), state.failureDetail);
    // isVisibleTo() asks whether the label would show together with the screen, so the result does
    // not depend on the state of the window.
    QCOMPARE(shown->isVisibleTo(boot.screen.get()), !detail.isEmpty());
    QVERIFY(boot.screen->findChild<QAbstractButton*>(QStringLiteral("tryAgainButton"))->isVisibleTo(boot.screen.get()));
}

void TestSplashScreen::tryAgainRunsTheBootAnew()
{
    FakeHub hub;
    hub.setReply(kHealth, {.status = 503, .body = "{}"});
    BootConfig config = fastBoot(_folder.path());
    // Keeps the first, failing boot short and fixes the sum checked at the end.
    config.timings.healthAttempts = 3;
    Boot boot(hub.baseUrl(), config);
    // The same pointer is used through both boots, so the button has to be kept and hidden on a
    // retry, not built anew.
    auto* tryAgain = boot.screen->findChild<QAbstractButton*>(QStringLiteral("tryAgainButton"));
    QVERIFY(!tryAgain->isVisibleTo(boot.screen.get()));
    QTRY_VERIFY_WITH_TIMEOUT(boot.ended(), 20000);
    QCOMPARE(boot.screen->state().statusText, kFailed);
    QTRY_VERIFY(tryAgain->isVisibleTo(boot.screen.get()));
    QTRY_VERIFY(tryAgain->hasFocus());

    // From the start: the launch and the poll again, here to a hub that now answers.
    hub.setReply(kHealth, {.body = R"({"status":"ok"})"});
    // From here the record covers the second boot only. readyCalls needs no reset, as the failed
    // boot left it at 0; the hub's request count runs on.
    boot.statuses.clear();
    boot.lines.clear();
    QTest::keyClick(tryAgain, Qt::Key_Space);
    QTRY_COMPARE(boot.readyCalls, 1);
    // Recorded this time because the retry sets the text while the signal is already connected.
    QCOMPARE(boot.statuses.first(), QStringLiteral("Starting system..."));
    QVERIFY(boot.statuses.contains(QStringLiteral("Starting backend server...")));
    QCOMPARE(boot.lines, (QStringList{QStringLiteral("[BOOT] server_core/src/index.js not found on disk"),
                                      QStringLiteral("[BOOT] Health check OK — server is running")}));
    QVERIFY(!boot.screen->state().bootFailed);
    QVERIFY(!tryAgain->isVisibleTo(boot.screen.get()));
    // Three failed attempts of the first boot and one successful attempt of the second.
    QCOMPARE(hub.requestCount(kHealth), 3 + 1);
}

void TestSplashScreen::realTimingsHandOverOnce()
{
    FakeHub hub;
    hub.setReply(kHealth, {.body = R"({"status":"ok"})"});
    // The timings stay at their defaults here; only the node command and the search path are
    // replaced.
    BootConfig config;
    config.nodeCommand = QStringLiteral("sh");
    config.executablePath = _folder.path() + QStringLiteral("/console");
    // Taken before the Boot is built, so the measured span includes the whole start wait.
    const auto start = std::chrono::steady_clock::now();
    Boot boot(hub.baseUrl(), config);

    // Timed from the request's arrival at the hub, not from when the wait below sees it:
    // a late look would make the hand-over wait seem short.
    QTRY_COMPARE_WITH_TIMEOUT(hub.requestCount(kHealth), 1, 5000);
    const auto firstRequest = hub.requests().first().arrivedAt;
    QVERIFY2(firstRequest - start >= 1500ms, qPrintable(QString::number((firstRequest - start) / 1ms)));
    QTRY_COMPARE_WITH_TIMEOUT(boot.readyCalls, 1, 5000);
    // Only lower bounds are checked, for the start wait and for the hand-over, so a slow machine
    // fails only at the 5 s limits.
    QVERIFY(std::chrono::steady_clock::now() - firstRequest >= 800ms);
    QCOMPARE(boot.screen->state().statusText, QStringLiteral("Server ready ✓"));
    // Leaves time for a second hand-over to show itself.
    QTest::qWait(300);
    QCOMPARE(boot.readyCalls, 1);
}

void TestSplashScreen::disposedScreenIsLeftAlone_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("during the start wait") << QStringLiteral("start");
    QTest::newRow("during a health check") << QStringLiteral("poll");
    QTest::newRow("during the hand-over wait") << QStringLiteral("hand-over");
    QTest::newRow("during a Node.js download") << QStringLiteral("download");
}

void TestSplashScreen::disposedScreenIsLeftAlone()
{
    QFETCH(QString, when);
    FakeHub hub;
    BootConfig config = fastBoot(_folder.path());
    // Longer than the 50 ms the "start" row waits, so the screen is destroyed within this delay.
    config.timings.bootStartDelay = 200ms;
    // Leaves a window between serverReady and the callback in which the test can notice the first
    // and destroy the screen.
    config.timings.readyHandOverDelay = 300ms;
    config.timings.healthReplyTimeout = 300ms;
    hub.setReply(kHealth, when == QStringLiteral("poll") ? FakeHub::Reply{.neverAnswer = true}
                                                         : FakeHub::Reply{.body = R"({"status":"ok"})"});
    // Node.js missing: a slow, valid installer download that the screen does not see end.
    DownloadServer installerSource({.bodySize = 1'000'000,
                                    .announcedLength = 1'000'000,
                                    .pieceSize = 50'000,
                                    .pieceDelay = 20ms,
                                    .stallAfter = std::nullopt});
    // Only this row uses the download server. 1,000,000 bytes in pieces of 50,000 make 20 pieces,
    // about 400 ms at 20 ms each, so the screen goes mid-download. The checksum matches and "true"
    // exits successfully, so a bad download or a failed installer cannot be what stops the boot.
    if (when == QStringLiteral("download")) {
        config.nodeCommand = QStringLiteral("velmora-test-no-such-node");
        config.installer = {.source = installerSource.url(),
                            .localPath = _folder.filePath(QStringLiteral("node_install.msi")),
                            .sha256 = DownloadServer::sha256Hex(1'000'000),
                            .program = QStringLiteral("true"),
                            .arguments = {},
                            .unavailable = {}};
    }
    // Set up before the boot starts so that no reply goes unrecorded.
    QSignalSpy installerSent(&installerSource, &DownloadServer::replySent);
    Boot boot(hub.baseUrl(), config);

    if (when == QStringLiteral("start"))
        QTest::qWait(50);
    else if (when == QStringLiteral("poll"))
        QTRY_COMPARE(hub.requestCount(kHealth), 1);
    else if (when == QStringLiteral("hand-over"))
        QTRY_VERIFY(boot.screen->state().serverReady);
    else
        QTRY_VERIFY(boot.screen->state().downloadProgress > 0.0);
    // Only the screen goes; the Boot stays alive, so the counter the callback writes to remains
    // valid and can be checked afterwards.
    boot.screen.reset();

    // The download runs on to its end; then the installer, the wait after it and the
    // screen's other waits run out, and the boot goes no further.
    if (when == QStringLiteral("download"))
        QTRY_VERIFY(!installerSent.isEmpty() && installerSent.last().first().value<HttpRequest>().method == "GET");
    // Outlasts the start, reply and hand-over waits, which are at most 300 ms each, so a leftover
    // timer would have fired by now.
    QTest::qWait(800);
    QCOMPARE(boot.readyCalls, 0);
    // These two rows had sent their single request before the screen was destroyed; the other two
    // never reached the poll.
    const bool polled = when == QStringLiteral("poll") || when == QStringLiteral("hand-over");
    QCOMPARE(hub.requestCount(kHealth), polled ? 1 : 0);
}

void TestSplashScreen::entranceCurves()
{
    // Logo: elastic out over the first 1.2 s, overshooting to about 1.27 at 0.2 s.
    QCOMPARE(SplashEntrance::at(0.0).logoScale, 0.0);
    // The argument is a fraction of the 3 s entrance: 0.2 s is 0.2 / 3, and the logo's 1.2 s end
    // at 0.4.
    QVERIFY(qAbs(SplashEntrance::at(0.2 / 3).logoScale - 1.27) < 0.01);
    QCOMPARE(SplashEntrance::at(0.4).logoScale, 1.0);
    // Ease in (0.42, 0, 1, 1): halfway through its interval it is well below half.
    const SplashEntrance mid = SplashEntrance::at(0.6);
    QCOMPARE(mid.logoOpacity, 1.0);
    // The title is complete at 0.8 and halfway at 0.6, so its interval starts at 0.4. The curve
    // gives about 0.315 there, where a linear fade would give 0.5.
    QVERIFY(qAbs(mid.titleOpacity - 0.315) < 0.01);
    QCOMPARE(mid.statusOpacity, 0.0);
    QCOMPARE(SplashEntrance::at(0.8).titleOpacity, 1.0);
    QCOMPARE(SplashEntrance::at(1.0).statusOpacity, 1.0);
}

void TestSplashScreen::viewFollowsTheState_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("percent"); // empty: not shown
    QTest::addColumn<int>("barHeight");

    // A negative progress stands for no determinate progress: the thin bar and no percentage.
    QTest::newRow("no determinate progress") << -1.0 << false << QString() << 3;
    QTest::newRow("download started") << 0.0 << false << QStringLiteral("0%") << 8;
    // 50.5 is rounded up; cutting off the fraction would show 50%.
    QTest::newRow("rounded half") << 0.505 << false << QStringLiteral("51%") << 8;
    // Rounds to 100% but is still below 1.0, so the label stays. The next row hides it at exactly
    // 1.0 while the bar keeps its height of 8.
    QTest::newRow("nearly done") << 0.996 << false << QStringLiteral("100%") << 8;
    QTest::newRow("done") << 1.0 << false << QString() << 8;
    QTest::newRow("failed") << -1.0 << true << QString() << 3;
}

void TestSplashScreen::viewFollowsTheState()
{
    QFETCH(double, progress);
    QFETCH(bool, failed);
    QFETCH(QString, percent);
    QFETCH(int, barHeight);

    AdminSplashScreenState state;
    state.statusText = QStringLiteral("Downloading Node.js (LTS)...");
    state.downloadProgress = progress;
    state.bootFailed = failed;
    SplashView view;
    view.resize(1280, 720);
    view.display(state);
    // isVisible() is true only for a widget whose window is shown, so the view has to be shown
    // before the checks below.
    view.show();

    auto* percentLabel = view.findChild<QLabel*>(QStringLiteral("downloadPercent"));
    QCOMPARE(percentLabel->isVisible(), !percent.isEmpty());
    if (!percent.isEmpty())
        QCOMPARE(percentLabel->text(), percent);
    QCOMPARE(view.findChild<QWidget*>(QStringLiteral("bootProgress"))->height(), barHeight);
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("statusText"))->text(), state.statusText);
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("errorIcon"))->isVisible(), failed);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSplashScreen)
#include "test_splash_screen.moc"
