#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "fixtures/dashboard_fixture.h"
#include "fixtures/files.h"
#include "fixtures/process_tree.h"
#include "fixtures/settled_rows.h"
#include "fixtures/stand_in_hub.h"
#include "fixtures/typing.h"

#include "features/dashboard/dashboard_screen.h"
#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "services/api_service.h"
#include "shell/admin_shell.h"
#include "ui/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

namespace {

enum class HubState { Up, Killed, Frozen, RestartedSessionsLost, RestartedTokenValid };
enum class Act { Nothing, Refresh, Approve };

// A reconnect delay long enough that an action just after a restart is answered before
// the live channel's next attempt; an update check that never comes within a test.
constexpr auto kReconnectDelay = 2500ms;

Timings testTimings()
{
    Timings timings;
    timings.reconnectDelay = kReconnectDelay;
    timings.liveHandshakeTimeout = 2s;
    timings.liveQuietLimit = 1s;
    timings.hubSilenceLimit = 2s;
    timings.toastDuration = 30ms;
    timings.updateCheckDelay = 10min;
    return timings;
}

const QString kPendingName = QStringLiteral("Lena Fischer");

} // namespace

// The console's shell against the real stand-in hub while the test kills, freezes and
// restarts the hub's process, and the administrator does nothing, refreshes or approves.
class TestHubStates : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void consoleTellsWhatItKnows_data();
    void consoleTellsWhatItKnows();
    void startHubBringsTheHubBackOnce();
    void startHubReloadsWhenTheTokenIsTaken_data();
    void startHubReloadsWhenTheTokenIsTaken();

private:
    // The stand-in hub started by the test, and the console signed in to it.
    void openSignedIn();
    DashboardScreen* dashboard() const { return qobject_cast<DashboardScreen*>(_shell->currentScreen()); }
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(_shell->currentScreen()); }
    // Signs in through the sign-in screen and waits for the dashboard's first load.
    bool signIn(bool typeUsername);
    QString header() const;
    bool stripShown() const;
    // Requests the console has made since `from`, as its debug lines tell them.
    int requestsSince(qsizetype from) const;

    QString _admin;
    QString _password;
    QStringList _lines;
    std::optional<ConsoleRecorder> _recorder;
    std::unique_ptr<StandInHub> _hub;
    std::unique_ptr<AdminShell> _shell;
    QList<qint64> _bootedHubs;
    QString _savedCurrent;
};

void TestHubStates::init()
{
    const QJsonObject settings = StandInHub::settings();
    _admin = settings.value(QStringLiteral("adminUsername")).toString();
    _password = settings.value(QStringLiteral("adminPassword")).toString();
    _lines.clear();
    _recorder.emplace(_lines);
    _savedCurrent = QDir::currentPath();
}

void TestHubStates::openSignedIn()
{
    _hub = std::make_unique<StandInHub>();
    QVERIFY2(_hub->start(), qPrintable(_hub->error()));
    _shell = std::make_unique<AdminShell>(_hub->baseUrl(), nullptr, testTimings());
    _shell->resize(1280, 720);
    _shell->show();
    qobject_cast<AdminSplashScreen*>(_shell->currentScreen())->onServerReady()();
    QTRY_VERIFY(login());
    QVERIFY(signIn(true));
}

void TestHubStates::cleanup()
{
    _shell.reset();
    _hub.reset();
    _recorder.reset();
    // The hubs the console booted outlive it, as they are meant to.
    for (const qint64 pid : std::as_const(_bootedHubs))
        signalProcessTree(pid, SIGKILL);
    _bootedHubs.clear();
    QDir::setCurrent(_savedCurrent);
    qunsetenv("HUB_PORT");
    qunsetenv("HUB_DATA_DIR");
}

bool TestHubStates::signIn(bool typeUsername)
{
    LoginScreen* screen = login();
    if (!screen)
        return false;
    if (typeUsername)
        typeInto(*screen, QStringLiteral("usernameField"), _admin);
    typeInto(*screen, QStringLiteral("passwordField"), _password);
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
    return QTest::qWaitFor([this] { return dashboard() && !dashboard()->state().isLoading; }, 10000);
}

QString TestHubStates::header() const
{
    const auto* text = dashboard()->findChild<QLabel*>(QStringLiteral("statusText"));
    const auto* online = dashboard()->findChild<QLabel*>(QStringLiteral("onlineText"));
    return text->text() + (online->isVisibleTo(dashboard()) ? QStringLiteral(", ") + online->text() : QString());
}

bool TestHubStates::stripShown() const
{
    const auto* strip = dashboard()->findChild<QWidget*>(QStringLiteral("hubStrip"));
    return strip->isVisibleTo(dashboard());
}

int TestHubStates::requestsSince(qsizetype from) const
{
    int count = 0;
    for (qsizetype i = from; i < _lines.size(); ++i)
        count += _lines[i].startsWith(QLatin1String("[API] ")) ? 1 : 0;
    return count;
}

void TestHubStates::consoleTellsWhatItKnows_data()
{
    QTest::addColumn<HubState>("hubState");
    QTest::addColumn<Act>("act");
    QTest::addColumn<bool>("signInShown");
    // The header and the strip, while the dashboard is shown.
    QTest::addColumn<bool>("reachable");
    // Made after the hub's change: a load is seven, an approve one.
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("approved"); // Lena's sign-up, as the hub holds it at the end

    using S = HubState;
    using A = Act;
    QTest::newRow("up, nothing") << S::Up << A::Nothing << false << true << 0 << false;
    QTest::newRow("up, refresh") << S::Up << A::Refresh << false << true << 7 << false;
    // The load after the approve, and the one the hub's "user_approved" event starts.
    QTest::newRow("up, approve") << S::Up << A::Approve << false << true << 1 + 7 + 7 << true;
    QTest::newRow("killed, nothing") << S::Killed << A::Nothing << false << false << 0 << false;
    QTest::newRow("killed, refresh") << S::Killed << A::Refresh << false << false << 7 << false;
    // The outcome of an approve that got no answer is unknown: a load follows.
    QTest::newRow("killed, approve") << S::Killed << A::Approve << false << false << 1 + 7 << false;
    // With nobody acting, the live channel's ping goes unanswered.
    QTest::newRow("frozen, nothing") << S::Frozen << A::Nothing << false << false << 0 << false;
    QTest::newRow("frozen, refresh") << S::Frozen << A::Refresh << false << false << 7 << false;
    QTest::newRow("frozen, approve") << S::Frozen << A::Approve << false << false << 1 + 7 << false;
    // The channel connects again and its load is refused: one return, nothing sent again.
    QTest::newRow("restarted without sessions, nothing")
        << S::RestartedSessionsLost << A::Nothing << true << true << 7 << false;
    QTest::newRow("restarted without sessions, refresh")
        << S::RestartedSessionsLost << A::Refresh << true << true << 7 << false;
    QTest::newRow("restarted without sessions, approve")
        << S::RestartedSessionsLost << A::Approve << true << true << 1 << false;
    // The channel's connection after the restart loads once too; it opens after the
    // approve, so the hub's event of it does not reach the console.
    QTest::newRow("restarted with the token valid, nothing")
        << S::RestartedTokenValid << A::Nothing << false << true << 7 << false;
    QTest::newRow("restarted with the token valid, refresh")
        << S::RestartedTokenValid << A::Refresh << false << true << 7 + 7 << false;
    QTest::newRow("restarted with the token valid, approve")
        << S::RestartedTokenValid << A::Approve << false << true << 1 + 7 + 7 << true;
}

void TestHubStates::consoleTellsWhatItKnows()
{
    QFETCH(HubState, hubState);
    QFETCH(Act, act);
    QFETCH(bool, signInShown);
    QFETCH(bool, reachable);
    QFETCH(int, requests);
    QFETCH(bool, approved);
    openSignedIn();
    if (QTest::currentTestFailed())
        return;

    const QString loadedAt = dashboard()->state().loadedAt->toString(QStringLiteral("HH:mm:ss"));
    QTRY_VERIFY2(header().startsWith(QLatin1String("HUB ACTIVE, ")), qPrintable(header()));
    QVERIFY(!stripShown());

    switch (hubState) {
    case HubState::Up: break;
    case HubState::Killed: _hub->kill(); break;
    case HubState::Frozen: _hub->freeze(); break;
    case HubState::RestartedSessionsLost:
    case HubState::RestartedTokenValid:
        _hub->kill();
        // The live channel finds the hub gone: two attempts in a row fail.
        QTRY_VERIFY_WITH_TIMEOUT(stripShown(), 10000);
        QVERIFY(_hub->restart());
        if (hubState == HubState::RestartedTokenValid) {
            // As a hub that keeps its sessions: the token the console holds is valid.
            ApiService other(_hub->baseUrl());
            QVERIFY(StandInHub::signInAdmin(other));
            _shell->api().setToken(*other.token());
        }
        break;
    }
    const qsizetype from = _lines.size();
    QPointer<DashboardScreen> shown = dashboard();

    switch (act) {
    case Act::Nothing: break;
    case Act::Refresh:
        QTest::mouseClick(shown->findChild<QAbstractButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
        break;
    case Act::Approve: {
        const auto approveButton = [&]() -> QAbstractButton* {
            for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
                if (button->accessibleName() == QStringLiteral("Approve ") + kPendingName && button->isVisible())
                    return button;
            return nullptr;
        };
        QTRY_VERIFY(approveButton());
        waitForRowsToSettle();
        QTest::mouseClick(approveButton(), Qt::LeftButton);
        break;
    }
    }

    const auto settled = [&] {
        if (signInShown || login())
            return bool(login());
        return header().startsWith(QLatin1String("HUB ACTIVE, ")) == reachable && stripShown() == !reachable;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
    // Long enough for the live channel's next attempt, and for what it would start.
    QTest::qWait(int(kReconnectDelay.count()) + 1000);
    QCOMPARE(bool(login()), signInShown);
    QCOMPARE(requestsSince(from), requests);
    if (signInShown) {
        QVERIFY(shown.isNull());
        const auto* error = login()->findChild<QLabel*>(QStringLiteral("loginError"));
        QTRY_COMPARE(error->text(), QStringLiteral("Session expired or invalid: sign in again"));
        QCOMPARE(login()->username(), _admin);
        // Signing in again shows a new dashboard, loaded as after a first sign-in.
        QVERIFY(signIn(false));
        QTRY_VERIFY(header().startsWith(QLatin1String("HUB ACTIVE, ")));
        QVERIFY(!stripShown());
    } else {
        QCOMPARE(dashboard(), shown.data());
        if (reachable) {
            QVERIFY2(header().startsWith(QLatin1String("HUB ACTIVE, ")), qPrintable(header()));
            QVERIFY(!stripShown());
        } else {
            QCOMPARE(header(), QStringLiteral("HUB OFFLINE"));
            QVERIFY(stripShown());
            QCOMPARE(dashboard()->findChild<QLabel*>(QStringLiteral("hubStripText"))->text(),
                     QStringLiteral("Hub not reachable — showing the lists of ") + loadedAt);
            // The lists keep what they held.
            QVERIFY(!dashboard()->state().pendingUsers.isEmpty());
        }
    }

    // What the hub holds, asked apart from the console.
    // A frozen hub thawed may yet apply what it was sent.
    if (hubState == HubState::Killed || hubState == HubState::Frozen)
        return;
    ApiService other(_hub->baseUrl());
    QVERIFY(StandInHub::signInAdmin(other));
    const auto pending = runToEnd(other.get(QStringLiteral("/api/auth/pending")));
    QVERIFY(pending.value);
    const QJsonArray list = pending.value->value(QStringLiteral("pending")).toArray();
    const bool stillPending = std::any_of(list.begin(), list.end(), [](const QJsonValue& record) {
        return record.toObject().value(QStringLiteral("display_name")) == kPendingName;
    });
    QCOMPARE(!stillPending, approved);
}

void TestHubStates::startHubBringsTheHubBackOnce()
{
    // The console boots the hub itself, from the checkout, on a port of the test's.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("HUB_DATA_DIR", data.path().toLocal8Bit());
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("HUB_PORT", QByteArray::number(port));
    QVERIFY(QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR)));
    _shell = std::make_unique<AdminShell>(QStringLiteral("http://127.0.0.1:%1").arg(port), nullptr, testTimings());
    _shell->resize(1280, 720);
    _shell->show();
    QTRY_VERIFY_WITH_TIMEOUT(login(), 30000);
    QVERIFY(signIn(true));
    const auto hubPids = [this] {
        QList<qint64> pids;
        const QRegularExpression started(QStringLiteral(R"(^\[BOOT\] Node\.js process started PID=(\d+)$)"));
        for (const QString& line : std::as_const(_lines))
            if (const QRegularExpressionMatch match = started.match(line); match.hasMatch())
                pids << match.captured(1).toLongLong();
        return pids;
    };
    QCOMPARE(hubPids().size(), 1);
    _bootedHubs = hubPids();
    QPointer<DashboardScreen> shown = dashboard();
    auto* startHub = shown->findChild<QAbstractButton*>(QStringLiteral("startHubButton"));
    QVERIFY(!startHub->isVisibleTo(shown));

    signalProcessTree(hubPids().first(), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(stripShown(), 15000);
    QVERIFY(startHub->isVisibleTo(shown));
    QStringList stripTexts;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (shown) {
            const QString text = shown->findChild<QLabel*>(QStringLiteral("hubStripText"))->text();
            if (stripTexts.isEmpty() || stripTexts.last() != text)
                stripTexts << text;
        }
    });
    watch.start(5);
    // Pressed twice: one hub.
    QTest::mouseClick(startHub, Qt::LeftButton);
    QTest::mouseClick(startHub, Qt::LeftButton);
    QTRY_VERIFY(!startHub->isEnabled());

    // The new hub has no session of the console's: back to sign-in, as for any refusal.
    QTRY_VERIFY_WITH_TIMEOUT(login(), 30000);
    watch.stop();
    _bootedHubs = hubPids();
    QCOMPARE(hubPids().size(), 2);
    QVERIFY(_lines.contains(QStringLiteral("[BOOT] Health check OK — server is running")));
    QVERIFY2(stripTexts.contains(QStringLiteral("Connecting to hub... (1/20)")), qPrintable(stripTexts.join(u'|')));
    QTRY_COMPARE(login()->findChild<QLabel*>(QStringLiteral("loginError"))->text(),
                 QStringLiteral("Session expired or invalid: sign in again"));
    // And in again, to the hub the strip started.
    QVERIFY(signIn(false));
    QTRY_VERIFY(header().startsWith(QLatin1String("HUB ACTIVE, ")));
}

void TestHubStates::startHubReloadsWhenTheTokenIsTaken_data()
{
    QTest::addColumn<bool>("bootStartedHub");
    QTest::newRow("the boot started the hub") << true;
    // Someone else started it: the console has nothing to start.
    QTest::newRow("the boot found no hub on disk") << false;
}

void TestHubStates::startHubReloadsWhenTheTokenIsTaken()
{
    QFETCH(bool, bootStartedHub);
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    // A hub script that runs on ("sh" in the place of node); the fake hub answers for it.
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("server_core/src/index.js")), "sleep 30\n"));
    if (bootStartedHub) {
        BootConfig boot;
        boot.nodeCommand = QStringLiteral("sh");
        boot.executablePath = folder.filePath(QStringLiteral("console"));
        f.screen->offerHubStart(boot);
    }
    f.hub().setReply(dashboard_load::health, {.abortMidBody = true});
    QTest::mouseClick(f.button(QStringLiteral("refreshButton")), Qt::LeftButton);
    QTRY_VERIFY(!f.state().hubReachable);
    auto* startHub = f.button(QStringLiteral("startHubButton"));
    QTRY_VERIFY(f.find(QStringLiteral("hubStrip"))->isVisibleTo(f.screen.get()));
    QCOMPARE(startHub->isVisibleTo(f.screen.get()), bootStartedHub);
    if (!bootStartedHub)
        return;

    // Reached by the keyboard after the tab bar.
    f.find(QStringLiteral("dashboardTabs"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), startHub);

    f.serve(loadReplies(2));
    // Counted by a list of the load's: the health poll asks the health path too.
    const int loads = f.hub().requestCount(dashboard_load::users);
    QTest::mouseClick(startHub, Qt::LeftButton);
    QTRY_COMPARE(generationOf(f.state().users), 2);
    QTRY_VERIFY(!f.find(QStringLiteral("hubStrip"))->isVisibleTo(f.screen.get()));
    QVERIFY(f.state().hubReachable);
    QCOMPARE(f.find<QLabel>(QStringLiteral("statusText"))->text(), QStringLiteral("HUB ACTIVE"));
    QCOMPARE(f.hub().requestCount(dashboard_load::users), loads + 1);
    const QStringList started = _lines.filter(QStringLiteral("[BOOT] Node.js process started PID="));
    QCOMPARE(started.size(), 1);
    signalProcessTree(started.first().section(u'=', 1).toLongLong(), SIGKILL);
}

QTEST_MAIN(TestHubStates)
#include "test_hub_states.moc"
