#include "fixtures/console_recorder.h"
#include "fixtures/dashboard_fixture.h"
#include "fixtures/notification_bus.h"

#include "features/dashboard/dashboard_screen_state.h"
#include "features/dashboard/signup_notice.h"
#include "services/hub_rows.h"
#include "platform/freedesktop_notice.h"
#include "services/hub_errors.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

using Loads = QList<QList<int>>;

// Pending sign-ups as a load reads them.
std::vector<hub_rows::Signup> signupRows(const QJsonArray& signups)
{
    const QByteArray reply = QJsonDocument(QJsonObject{{QStringLiteral("pending"), signups}}).toJson();
    return *hub_rows::read<hub_rows::Signup>(reply, QLatin1StringView("pending")).list.rows;
}

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QJsonObject pendingRecord(int id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display_name"), QStringLiteral("Name %1").arg(id)},
            {QStringLiteral("username"), QStringLiteral("user%1").arg(id)},
            {QStringLiteral("created_at"), QStringLiteral("2025-01-01 10:00:00")}};
}

// The seven replies of a load with these pending ids; `broken` gives a locks reply
// of the wrong kind, which makes the load raise.
dashboard_load::Replies load(const QList<int>& pendingIds, bool usbConnected, bool broken)
{
    using namespace dashboard_load;
    QJsonArray pendingList;
    for (int id : pendingIds)
        pendingList.append(pendingRecord(id));
    const QJsonValue locksList = broken ? QJsonValue(QJsonObject()) : QJsonValue(QJsonArray());
    return readReplies(
        {{health, QJsonObject{{QStringLiteral("hubInitialized"), true}}},
         {pending, QJsonObject{{QStringLiteral("pending"), pendingList}}},
         {users, QJsonObject{{QStringLiteral("users"), QJsonArray()}}},
         {files, QJsonObject{{QStringLiteral("files"), QJsonArray()}}},
         {locks, QJsonObject{{QStringLiteral("locks"), locksList}}},
         {logs, QJsonObject{{QStringLiteral("logs"), QJsonArray()}}},
         {usb, QJsonObject{{QStringLiteral("connected"), usbConnected}, {QStringLiteral("info"), QJsonObject()}}}});
}

// Waits for the service's answer to a call sent after everything sent before it on
// the session bus: what the service was sent before has been recorded.
bool roundTrip()
{
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities")));
    return QTest::qWaitFor([&] { return call.isFinished(); });
}

QStringList noticeLines(const QStringList& lines)
{
    QStringList notices;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("[NOTICE]")))
            notices << line;
    return notices;
}

} // namespace

// Counts the ActionInvoked signals that reach the session bus's connection, from anyone.
class ActionSignals : public QObject {
    Q_OBJECT
public:
    ActionSignals()
    {
        QDBusConnection::sessionBus().connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                                              SLOT(seen()));
    }
    int count = 0;
public slots:
    void seen() { ++count; }
};

class TestSignupNotice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pendingChanges_data();
    void pendingChanges();
    void body_data();
    void body();
    void reviewRaisesApprovals_data();
    void reviewRaisesApprovals();
    void aStaleLoadAnnouncesNobody();

private:
    std::unique_ptr<PrivateBus> _bus;
    std::unique_ptr<FakeNotificationService> _service;
};

void TestSignupNotice::initTestCase()
{
    _bus = std::make_unique<PrivateBus>();
    QVERIFY2(!_bus->address().isEmpty(), "dbus-daemon did not start");
    // The console's session bus is this one from its first use on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _bus->address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    _service = std::make_unique<FakeNotificationService>(_bus->address());
}

void TestSignupNotice::init()
{
    QVERIFY(_service->registerName());
    _service->calls.clear();
}

void TestSignupNotice::pendingChanges_data()
{
    QTest::addColumn<Loads>("loads"); // the pending ids of each load, in order
    QTest::addColumn<int>("brokenLoad"); // the load that raises, or -1
    QTest::addColumn<int>("coverLoad"); // the load that reports the USB storage gone, or -1
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("bus"); // "service", "no service" or "no bus"
    QTest::addColumn<QString>("summary"); // of the one notice shown; empty for none
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QString>("debugLine");

    const QString service = QStringLiteral("service");
    const QStringList none;
    QTest::newRow("first load") << Loads{{1, 2}} << -1 << -1 << true << service << "" << none << "";
    QTest::newRow("one new") << Loads{{1, 2}, {1, 2, 3}} << -1 << -1 << true << service << "New sign-up"
                             << QStringList{"Name 3 (@user3)"} << "";
    QTest::newRow("three new, in the hub's order")
        << Loads{{1}, {4, 1, 2, 3}} << -1 << -1 << true << service << "3 new sign-ups"
        << QStringList{"Name 4 (@user4)", "Name 2 (@user2)", "Name 3 (@user3)"} << "";
    QTest::newRow("one gone, one new, same count") << Loads{{1, 2}, {2, 5}} << -1 << -1 << true << service
                                                   << "New sign-up" << QStringList{"Name 5 (@user5)"} << "";
    QTest::newRow("from none to one") << Loads{{}, {7}} << -1 << -1 << true << service << "New sign-up"
                                      << QStringList{"Name 7 (@user7)"} << "";
    QTest::newRow("then the same set again") << Loads{{1}, {1, 2}, {1, 2}} << -1 << -1 << true << service
                                             << "New sign-up" << QStringList{"Name 2 (@user2)"} << "";
    QTest::newRow("a shrink") << Loads{{1, 2, 3}, {1, 3}} << -1 << -1 << true << service << "" << none << "";
    QTest::newRow("same set, reordered") << Loads{{1, 2}, {2, 1}} << -1 << -1 << true << service << "" << none << "";
    QTest::newRow("first complete load after one that raised")
        << Loads{{1}, {1, 2}} << 0 << -1 << true << service << "" << none << "";
    QTest::newRow("a load that raised leaves the last complete one to compare with")
        << Loads{{1}, {1, 2}, {1, 2}} << 1 << -1 << true << service << "New sign-up" << QStringList{"Name 2 (@user2)"}
        << "";
    QTest::newRow("cover shown") << Loads{{1}, {1, 2}} << -1 << 1 << true << service << "" << none << "";
    QTest::newRow("setting off") << Loads{{1}, {1, 2}} << -1 << -1 << false << service << "" << none << "";
    QTest::newRow("no service")
        << Loads{{1}, {1, 2}} << -1 << -1 << true << "no service"
        << "" << none
        << "[NOTICE] Notification service unavailable (org.freedesktop.DBus.Error.ServiceUnknown); notice not shown: "
           "New sign-up";
    QTest::newRow("no session bus") << Loads{{1}, {1, 2}} << -1 << -1 << true << "no bus"
                                    << "" << none << "[NOTICE] No session bus; notice not shown: New sign-up";
}

void TestSignupNotice::pendingChanges()
{
    QFETCH(Loads, loads);
    QFETCH(int, brokenLoad);
    QFETCH(int, coverLoad);
    QFETCH(bool, enabled);
    QFETCH(QString, bus);
    QFETCH(QString, summary);
    QFETCH(QStringList, body);
    QFETCH(QString, debugLine);

    if (bus == u"no service")
        _service->unregisterName();
    const QDBusConnection connection =
        bus == u"no bus"
            ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no bus"))
            : QDBusConnection::sessionBus();
    QStringList lines;
    const ConsoleRecorder recorder(lines);
    QWidget dashboard;
    SignupNotice notice(&dashboard, enabled, std::make_unique<FreedesktopNotice>(connection));
    DashboardScreenState state;
    for (int i = 0; i < loads.size(); ++i) {
        // As the dashboard does: a load that raises shows no notice.
        try {
            state.applyLoad(load(loads[i], i != coverLoad, i == brokenLoad));
        } catch (const TypeError&) {
            QCOMPARE(i, brokenLoad);
            continue;
        }
        notice.announce(state.newPendingUsers);
    }

    if (debugLine.isEmpty()) {
        QVERIFY(roundTrip());
        QCOMPARE(noticeLines(lines), QStringList());
    } else {
        QTRY_COMPARE(noticeLines(lines), QStringList{debugLine});
        QVERIFY(_service->registerName());
        QVERIFY(roundTrip());
    }
    if (summary.isEmpty()) {
        QCOMPARE(_service->calls.size(), 0);
        return;
    }
    QCOMPARE(_service->calls.size(), 1);
    const FakeNotificationService::Call& call = _service->calls.first();
    QCOMPARE(call.appName, QStringLiteral("Drive Selvane Admin"));
    QCOMPARE(call.summary, summary);
    QCOMPARE(call.body, body.join(u'\n'));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.actions, (QStringList{"review", "Review", "default", "Review"}));
    QCOMPARE(call.expireTimeout, -1);
}

void TestSignupNotice::body_data()
{
    QTest::addColumn<QJsonArray>("signups");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body"); // as the service receives it

    QTest::newRow("markup is escaped") << QJsonArray{QJsonObject{
        {"id", 1}, {"display_name", "<b>Tom & \"Jerry\"</b>"}, {"username", "tj<img src=x>"}}}
                                       << "New sign-up"
                                       << "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; (@tj&lt;img src=x&gt;)";
    QTest::newRow("line breaks and controls become spaces")
        << QJsonArray{QJsonObject{{"id", 1}, {"display_name", "Lena\nFischer\t"}, {"username", "le\rna"}}}
        << "New sign-up"
        << "Lena Fischer  (@le na)";
    QTest::newRow("no display name: the user name")
        << QJsonArray{QJsonObject{{"id", 1}, {"username", "lena"}}} << "New sign-up"
        << "lena (@lena)";
    QTest::newRow("no user name: the name alone")
        << QJsonArray{QJsonObject{{"id", 1}, {"display_name", "Lena Fischer"}}} << "New sign-up"
        << "Lena Fischer";
    QTest::newRow("a long name is cut") << QJsonArray{QJsonObject{
        {"id", 1}, {"display_name", QString(500, u'a')}, {"username", QString(500, u'b')}}}
                                        << "New sign-up" << QString(63, u'a') + "… (@" + QString(63, u'b') + "…)";

    QJsonArray five, six;
    QStringList fiveLines;
    for (int id = 1; id <= 6; ++id) {
        const QJsonObject record = pendingRecord(id);
        six.append(record);
        if (id <= 5) {
            five.append(record);
            fiveLines << QStringLiteral("Name %1 (@user%1)").arg(id);
        }
    }
    QTest::newRow("five: every one") << five << "5 new sign-ups" << fiveLines.join(u'\n');
    QTest::newRow("six: five lines and an ellipsis") << six << "6 new sign-ups" << (fiveLines << "…").join(u'\n');
}

void TestSignupNotice::body()
{
    QFETCH(QJsonArray, signups);
    QFETCH(QString, summary);
    QFETCH(QString, body);

    QWidget dashboard;
    SignupNotice notice(&dashboard, true, std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus()));
    notice.announce(signupRows(signups));
    QTRY_COMPARE(_service->calls.size(), 1);
    QCOMPARE(_service->calls.first().summary, summary);
    QCOMPARE(_service->calls.first().body, body);
}

void TestSignupNotice::reviewRaisesApprovals_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ofThisNotice"); // else the id of another application's notice
    QTest::addColumn<bool>("fromTheService"); // else from another client of the bus
    QTest::addColumn<bool>("raised");

    QTest::newRow("Review") << "review" << true << true << true;
    QTest::newRow("a click on the notice") << "default" << true << true << true;
    QTest::newRow("another action") << "dismiss" << true << true << false;
    QTest::newRow("another notice's action") << "review" << false << true << false;
    QTest::newRow("not sent by the service") << "review" << true << false << false;
}

void TestSignupNotice::reviewRaisesApprovals()
{
    QFETCH(QString, key);
    QFETCH(bool, ofThisNotice);
    QFETCH(bool, fromTheService);
    QFETCH(bool, raised);

    DashboardFixture f;
    QVERIFY(f.openLoaded());
    auto* tabs = f.find<QTabBar>(QStringLiteral("dashboardTabs"));
    tabs->setCurrentIndex(1);
    QWidget other;
    other.setWindowTitle(QStringLiteral("another application"));
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    // A new sign-up and a reload: the notice of the first load, if any, came before it.
    QMap<QString, QJsonObject> replies = loadReplies(1);
    replies[dashboard_load::pending] = QJsonObject{{"pending", QJsonArray{pendingRecord(1), pendingRecord(2)}}};
    f.serve(replies);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(_service->calls.size(), 1);
    QCOMPARE(_service->calls.first().body, QStringLiteral("Name 2 (@user2)"));
    const uint id = _service->calls.first().id + (ofThisNotice ? 0 : 1000);

    ActionSignals seen;
    if (fromTheService) {
        _service->invokeAction(id, key);
    } else {
        FakeNotificationService stranger(_bus->address(), false);
        stranger.invokeAction(id, key);
    }
    if (raised) {
        QTRY_COMPARE(QApplication::activeWindow(), f.screen.get());
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(f.find<QStackedWidget>(QStringLiteral("tabPages"))->currentIndex(), 0);
    } else {
        QTRY_COMPARE(seen.count, 1);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &other);
        QCOMPARE(tabs->currentIndex(), 1);
    }
}

void TestSignupNotice::aStaleLoadAnnouncesNobody()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    f.hub().hold();
    // A refresh sees sign-up 2; a later one, after 2 was approved, does not.
    QMap<QString, QJsonObject> replies = loadReplies(2);
    replies[dashboard_load::pending] = QJsonObject{{"pending", QJsonArray{pendingRecord(1), pendingRecord(2)}}};
    f.serve(replies);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.hub().held().size(), 7);
    replies = loadReplies(3);
    replies[dashboard_load::pending] = QJsonObject{{"pending", QJsonArray{pendingRecord(1)}}};
    f.serve(replies);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.hub().held().size(), 14);

    // The later load ends first; the earlier one, ending after it, announces nobody.
    for (qsizetype i = 13; i >= 7; --i)
        f.hub().releaseAt(i);
    QTRY_COMPARE(f.state().health->value(QStringLiteral("connectedUsers")).toInt(), 3);
    f.hub().release();
    QTest::qWait(200);
    QVERIFY(roundTrip());
    QVERIFY(_service->calls.isEmpty());
    QCOMPARE(f.state().pendingUsers.size(), 1);
}

QTEST_MAIN(TestSignupNotice)
#include "test_signup_notice.moc"
