/*
 * Tests the desktop notice about new pending sign-ups, from comparing one load with the last,
 * through the D-Bus call, to the Review action that brings the dashboard forward. A private bus
 * with a FakeNotificationService takes the place of the user's session bus, and the tests read the
 * calls that service recorded. Bus and service last for the whole run, while init() takes the
 * service name again and clears the records before each row. Some tests drive SignupNotice alone,
 * others a whole dashboard, and the last one a hub with its live channel. Where no notice is
 * expected, roundTrip() comes first, so that one still on its way is not overlooked.
 */
#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "fixtures/dashboard_fixture.h"
#include "fixtures/notification_bus.h"
#include "fixtures/stand_in_hub.h"

#include "features/dashboard/dashboard_screen_state.h"
#include "features/dashboard/signup_notice.h"
#include "platform/freedesktop_notice.h"
#include "services/hub_errors.h"
#include "services/hub_rows.h"
#include "ui/record_list_model.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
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
    // Turned into bytes and read back, so the rows go through the same reader as a reply and
    // missing fields are treated as they would be there. The rows are taken without a check, so
    // the records must be readable.
    const QByteArray reply = QJsonDocument(QJsonObject{{QStringLiteral("pending"), signups}}).toJson();
    return *hub_rows::read<hub_rows::Signup>(reply, QLatin1StringView("pending")).list.rows;
}

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The names follow from the id, so the expected text does too: id 3 is announced as "Name 3
// (@user3)".
QJsonObject pendingRecord(int id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display_name"), QStringLiteral("Name %1").arg(id)},
            {QStringLiteral("username"), QStringLiteral("user%1").arg(id)},
            {QStringLiteral("created_at"), QStringLiteral("2025-01-01 10:00:00")}};
}

// Another program's window made the active one, so the console is in the background.
bool activateOther(QWidget& other)
{
    other.setWindowTitle(QStringLiteral("another application"));
    other.show();
    other.activateWindow();
    // Activation takes effect only after the window system has answered, so it is waited for;
    // false means that it did not happen within qWaitFor's five seconds.
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; });
}

// A Refresh whose load lists sign-ups 1 and 2.
void refreshWithTwoSignups(DashboardFixture& f, int generation)
{
    QMap<QString, QJsonObject> replies = loadReplies(generation);
    // Only the pending list is replaced; the other replies keep the values of their generation, by
    // which a test can tell which load was applied.
    replies[dashboard_load::pending] = QJsonObject{{"pending", QJsonArray{pendingRecord(1), pendingRecord(2)}}};
    // Set before the click, because the click starts the load that asks for them.
    f.serve(replies);
    f.button(QStringLiteral("refreshButton"))->click();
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
    // Users, files and logs stay empty, so two loads differ only in their pending ids, the USB
    // flag and the locks reply.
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
    // D-Bus keeps the order of messages from one sender to one receiver, so an answer to this call
    // means that earlier ones have arrived. An error answer also counts as finished. Waiting runs
    // the event loop, which the service needs as well, since it lives in this process.
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetServerInformation")));
    return QTest::qWaitFor([&] { return call.isFinished(); });
}

// Handed to SignupNotice as its test of whether the sign-ups are on screen, so that this rule
// holds nothing back in tests about something else.
bool notInView()
{
    return false;
}

// The recorder collects other console output too; only the notice's own lines are compared.
QStringList noticeLines(const QStringList& lines)
{
    QStringList notices;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("[NOTICE]")))
            notices << line;
    return notices;
}

} // namespace

// Counts the service's signals of one name that reach the session bus's connection, from anyone.
class BusSignals : public QObject {
    Q_OBJECT
public:
    explicit BusSignals(const QString& name)
    {
        // An empty service name accepts the signal from whoever sent it, also from a client that
        // does not own the name. seen() takes none of the signal's arguments, which QtDBus allows.
        QDBusConnection::sessionBus().connect(QString(), kPath, kService, name, this, SLOT(seen()));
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
    void carriesTheConsolesIcon();
    void capabilitiesOncePerOwner();
    void aNewerNoticeTakesThePlaceOfTheOneUp_data();
    void aNewerNoticeTakesThePlaceOfTheOneUp();
    void atMostOneNoticeInTenSeconds();
    void noneWhileTheSignupsAreInView_data();
    void noneWhileTheSignupsAreInView();
    void reviewShowsTheNewPeople_data();
    void reviewShowsTheNewPeople();
    void aSignUpOnTheHubIsAnnounced();

private:
    // Declared before the service, and so destroyed after it: the service is connected to this
    // bus.
    std::unique_ptr<PrivateBus> _bus;
    std::unique_ptr<FakeNotificationService> _service;
};

// The order is strict. sessionBus() connects on its first call and keeps that connection for the
// process, so the variable must be set before anything asks for it. The service gets the address
// and opens a connection of its own, which makes it and the console two separate clients.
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
    // Some rows give the name up, so it is taken again here and the next row does not depend on
    // the one before.
    QVERIFY(_service->registerName());
    _service->calls.clear();
    _service->capabilities = QStringList{"actions", "body", "body-markup"};
    _service->capabilityRequests = 0;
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
    // There is nothing to compare a first load with, so people who were already waiting are not
    // announced.
    QTest::newRow("first load") << Loads{{1, 2}} << -1 << -1 << true << service << "" << none << "";
    QTest::newRow("one new") << Loads{{1, 2}, {1, 2, 3}} << -1 << -1 << true << service << "New sign-up"
                             << QStringList{"Name 3 (@user3)"} << "";
    // Against {1}, the list {4, 1, 2, 3} has 4, 2 and 3 as new. They are named in the reply's
    // order and not sorted by id.
    QTest::newRow("three new, in the hub's order")
        << Loads{{1}, {4, 1, 2, 3}} << -1 << -1 << true << service << "3 new sign-ups"
        << QStringList{"Name 4 (@user4)", "Name 2 (@user2)", "Name 3 (@user3)"} << "";
    // Two pending before and two after: only a comparison by id finds that 5 is new, a comparison
    // of counts would not.
    QTest::newRow("one gone, one new, same count") << Loads{{1, 2}, {2, 5}} << -1 << -1 << true << service
                                                   << "New sign-up" << QStringList{"Name 5 (@user5)"} << "";
    QTest::newRow("from none to one") << Loads{{}, {7}} << -1 << -1 << true << service << "New sign-up"
                                      << QStringList{"Name 7 (@user7)"} << "";
    // The third load has nothing new against the second, so it must not repeat the notice.
    QTest::newRow("then the same set again") << Loads{{1}, {1, 2}, {1, 2}} << -1 << -1 << true << service
                                             << "New sign-up" << QStringList{"Name 2 (@user2)"} << "";
    QTest::newRow("a shrink") << Loads{{1, 2, 3}, {1, 3}} << -1 << -1 << true << service << "" << none << "";
    QTest::newRow("same set, reordered") << Loads{{1, 2}, {2, 1}} << -1 << -1 << true << service << "" << none << "";
    // The load that raised does not count as a first one, so {1, 2} is itself the first and
    // announces nobody.
    QTest::newRow("first complete load after one that raised")
        << Loads{{1}, {1, 2}} << 0 << -1 << true << service << "" << none << "";
    // Load 1 raises after seeing sign-up 2. Load 2 is then compared with load 0, {1}, and 2 is
    // still announced. Had the broken load been kept for comparison, nobody would have heard of 2.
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

    // Done before the notice is made, so it never sees an owner of the name.
    if (bus == u"no service")
        _service->unregisterName();
    // There is no socket at that path, so this connection is never established. It has a name of
    // its own because QtDBus keeps connections by name, and the session bus must stay untouched.
    const QDBusConnection connection =
        bus == u"no bus"
            ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no bus"))
            : QDBusConnection::sessionBus();
    QStringList lines;
    const ConsoleRecorder recorder(lines);
    QWidget dashboard;
    SignupNotice notice(&dashboard, notInView, enabled, std::make_unique<FreedesktopNotice>(connection));
    DashboardScreenState state;
    for (int i = 0; i < loads.size(); ++i) {
        // As the dashboard does: a load that raises shows no notice.
        try {
            // Reading the replies and applying them both stand inside the try, so it does not
            // matter which of the two raises.
            state.applyLoad(load(loads[i], i != coverLoad, i == brokenLoad));
        } catch (const TypeError&) {
            QCOMPARE(i, brokenLoad);
            continue;
        }
        // Called after each complete load, with an empty list as well, which must show nothing.
        notice.announce(state.newPendingUsers);
    }

    if (debugLine.isEmpty()) {
        // The service is asked what it can do, then sent the notice.
        if (!summary.isEmpty())
            QTRY_COMPARE(_service->calls.size(), 1);
        // A second notice would have been sent by now, so the count checked below is final.
        QVERIFY(roundTrip());
        QCOMPARE(noticeLines(lines), QStringList());
    } else {
        QTRY_COMPARE(noticeLines(lines), QStringList{debugLine});
        // The name is taken again first because the round trip needs someone to answer it. It also
        // gives a notice that was kept back and sent late the chance to be recorded and fail the
        // row.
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
    // 0 asks for a new notice and does not replace one that is up.
    QCOMPARE(call.replacesId, 0u);
    // Keys and labels alternate. "default" is the key reported for a click on the notice itself,
    // so it does the same as the button.
    QCOMPARE(call.actions, (QStringList{"review", "Review", "default", "Review"}));
    // -1 leaves it to the service how long the notice stays up.
    QCOMPARE(call.expireTimeout, -1);
    QCOMPARE(call.icon, QStringLiteral("drive-selvane-admin"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("drive-selvane-admin"));
}

void TestSignupNotice::body_data()
{
    QTest::addColumn<QStringList>("capabilities"); // what the service says it can do
    QTest::addColumn<QJsonArray>("signups");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body"); // as the service receives it

    const QStringList markup{"actions", "body", "body-markup"};
    // Both the display name and the user name carry markup, so escaping only one of them would
    // show.
    const QJsonArray tomAndJerry{
        QJsonObject{{"id", 1}, {"display_name", "<b>Tom & \"Jerry\"</b>"}, {"username", "tj<img src=x>"}}};
    QTest::newRow("markup is escaped for a service that reads it")
        << markup << tomAndJerry << "New sign-up"
        << "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; (@tj&lt;img src=x&gt;)";
    QTest::newRow("plain text for a service without body-markup")
        << QStringList{"actions", "body"} << tomAndJerry << "New sign-up"
        << "<b>Tom & \"Jerry\"</b> (@tj<img src=x>)";
    QTest::newRow("plain text for a service that lists nothing")
        << QStringList{} << QJsonArray{QJsonObject{{"id", 1}, {"display_name", "Tom & Jerry"}}} << "New sign-up"
        << "Tom & Jerry";
    // One space for each control character: the tab at the end of the display name becomes a space
    // and the one before the bracket follows it, hence the two in a row.
    QTest::newRow("line breaks and controls become spaces")
        << markup << QJsonArray{QJsonObject{{"id", 1}, {"display_name", "Lena\nFischer\t"}, {"username", "le\rna"}}}
        << "New sign-up"
        << "Lena Fischer  (@le na)";
    QTest::newRow("no display name: the user name")
        << markup << QJsonArray{QJsonObject{{"id", 1}, {"username", "lena"}}} << "New sign-up"
        << "lena (@lena)";
    QTest::newRow("no user name: the name alone")
        << markup << QJsonArray{QJsonObject{{"id", 1}, {"display_name", "Lena Fischer"}}} << "New sign-up"
        << "Lena Fischer";
    // The two names are cut separately, each to 63 characters and an ellipsis, so a long display
    // name cannot push the user name out.
    QTest::newRow("a long name is cut") << markup
                                        << QJsonArray{QJsonObject{{"id", 1},
                                                                  {"display_name", QString(500, u'a')},
                                                                  {"username", QString(500, u'b')}}}
                                        << "New sign-up" << QString(63, u'a') + "… (@" + QString(63, u'b') + "…)";

    QJsonArray five, six;
    QStringList fiveLines;
    for (int id = 1; id <= 6; ++id) {
        const QJsonObject record = pendingRecord(id);
        six.append(record);
        // The sixth record goes only into `six`; fiveLines then holds just the lines that both
        // rows expect.
        if (id <= 5) {
            five.append(record);
            fiveLines << QStringLiteral("Name %1 (@user%1)").arg(id);
        }
    }
    QTest::newRow("five: every one") << markup << five << "5 new sign-ups" << fiveLines.join(u'\n');
    // The << here changes fiveLines itself, so this row must come after the one above, which needs
    // the list without the ellipsis.
    QTest::newRow("six: five lines and an ellipsis")
        << markup << six << "6 new sign-ups" << (fiveLines << "…").join(u'\n');
}

void TestSignupNotice::body()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QJsonArray, signups);
    QFETCH(QString, summary);
    QFETCH(QString, body);

    QWidget dashboard;
    // Set before the first notice, because that is when the console asks the service what it can
    // do.
    _service->capabilities = capabilities;
    SignupNotice notice(&dashboard, notInView, true,
                        std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus()));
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
    // Starts away from Approvals, so that a jump to tab 0 can be seen and its absence too.
    tabs->setCurrentIndex(1);
    QWidget other;
    QVERIFY(activateOther(other));

    // A new sign-up and a reload: the notice of the first load, if any, came before it.
    refreshWithTwoSignups(f, 1);
    QTRY_COMPARE(_service->calls.size(), 1);
    // Sign-up 1 is not named because the fixture's own load already listed it; of the two, only 2
    // is new.
    QCOMPARE(_service->calls.first().body, QStringLiteral("Name 2 (@user2)"));
    // 1000 is added to get an id that the console was never given for a notice of its own.
    const uint id = _service->calls.first().id + (ofThisNotice ? 0 : 1000);

    // Listens before the action is sent, or the signal could pass unseen.
    BusSignals seen(QStringLiteral("ActionInvoked"));
    if (fromTheService) {
        _service->invokeAction(id, key);
    } else {
        // Connected to the same bus but, with false, without taking the service name. The id and
        // key are right, so only the sender tells the two apart.
        FakeNotificationService stranger(_bus->address(), false);
        stranger.invokeAction(id, key);
    }
    if (raised) {
        QTRY_COMPARE(QApplication::activeWindow(), f.screen.get());
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(f.find<QStackedWidget>(QStringLiteral("tabPages"))->currentIndex(), 0);
    } else {
        // There is no change to wait for here, so the test waits until the signal has reached this
        // process, lets pending events run, and then finds window and tab as they were.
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
    refreshWithTwoSignups(f, 2);
    // All seven requests of the first refresh must be held before the replies change, so that 0 to
    // 6 belong to it and 7 to 13 to the later one.
    QTRY_COMPARE(f.hub().held().size(), 7);
    QMap<QString, QJsonObject> replies = loadReplies(3);
    replies[dashboard_load::pending] = QJsonObject{{"pending", QJsonArray{pendingRecord(1)}}};
    f.serve(replies);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.hub().held().size(), 14);

    // The later load ends first; the earlier one, ending after it, announces nobody.
    for (qsizetype i = 13; i >= 7; --i)
        f.hub().releaseAt(i);
    // Generation 3 reports three connected users, which shows that the later load has been applied
    // before the earlier one is let go.
    QTRY_COMPARE(f.state().health->value(QStringLiteral("connectedUsers")).toInt(), 3);
    f.hub().release();
    // A load that is dropped changes nothing that could be waited for, so it gets a fixed time to
    // end.
    QTest::qWait(200);
    QVERIFY(roundTrip());
    QVERIFY(_service->calls.isEmpty());
    QCOMPARE(f.state().pendingUsers.size(), 1);
}

void TestSignupNotice::carriesTheConsolesIcon()
{
    QWidget dashboard;
    // Uses the notice that systemNotice() makes and not one built by the test, because the picture
    // is part of what is checked.
    SignupNotice notice(&dashboard, notInView, true, SignupNotice::systemNotice());
    notice.announce(signupRows(QJsonArray{pendingRecord(1)}));
    QTRY_COMPARE(_service->calls.size(), 1);
    const FakeNotificationService::Call& call = _service->calls.first();
    QCOMPARE(call.icon, QStringLiteral("drive-selvane-admin"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("drive-selvane-admin"));

    // (iiibiiay): width, height, row stride, alpha, bits per sample, channels, RGBA rows.
    const QDBusArgument image = call.hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    image.beginStructure();
    // The fields must be read in the order and with the types of the signature; QDBusArgument
    // takes them one after the other.
    image >> width >> height >> stride >> alpha >> bits >> channels >> data;
    image.endStructure();
    // 64 pixels of 4 bytes make a row of 256 without padding, and 64 such rows are the 16'384
    // bytes checked below.
    QCOMPARE((QList<int>{width, height, stride, bits, channels}), (QList<int>{64, 64, 256, 8, 4}));
    QVERIFY(alpha);
    QCOMPARE(data.size(), 64 * 256);
    // QImage does not copy this buffer, so `data` has to live as long as the picture.
    const QImage picture(reinterpret_cast<const uchar*>(data.constData()), 64, 64, 256, QImage::Format_RGBA8888);
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0); // the tile's rounded corner
    QCOMPARE(picture.pixelColor(32, 32), QColor(0x00, 0xB4, 0xD8)); // the hub dot
    QCOMPARE(picture.pixelColor(32, 8), QColor(0x11, 0x18, 0x27)); // the tile outside the ring
}

void TestSignupNotice::capabilitiesOncePerOwner()
{
    QWidget dashboard;
    // An interval of 0 lifts the limit of one notice in ten seconds, so the three announcements
    // reach the service without a wait.
    SignupNotice notice(&dashboard, notInView, true, std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus()),
                        std::chrono::milliseconds(0));
    const QJsonObject tom{{"id", 7}, {"display_name", "Tom & Jerry"}};
    notice.announce(signupRows(QJsonArray{pendingRecord(1)}));
    QTRY_COMPARE(_service->calls.size(), 1);
    // Two announcements at once, with no wait between them, must still not make the console ask a
    // second time.
    notice.announce(signupRows(QJsonArray{pendingRecord(2)}));
    notice.announce(signupRows(QJsonArray{tom}));
    QTRY_COMPARE(_service->calls.size(), 3);
    QCOMPARE(_service->capabilityRequests, 1);
    // Looks for a part only, because a notice that replaces one still up also names the earlier
    // people.
    QVERIFY(_service->calls.last().body.contains(QStringLiteral("Tom &amp; Jerry")));

    // Another service takes the name: it is asked in turn, and its answer rules the body.
    QDBusServiceWatcher watcher(kService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange);
    QSignalSpy owners(&watcher, &QDBusServiceWatcher::serviceOwnerChanged);
    _service->unregisterName();
    FakeNotificationService other(_bus->address(), false);
    other.capabilities = QStringList{"actions", "body"};
    QVERIFY(other.registerName());
    // Giving the name up is one change and taking it is another. Both must have arrived on the
    // console's connection before the next announcement, or it could go by the old owner's answer.
    QTRY_COMPARE(owners.size(), 2);
    notice.announce(signupRows(QJsonArray{QJsonObject{{"id", 8}, {"display_name", "Bonnie & Clyde"}}}));
    QTRY_COMPARE(other.calls.size(), 1);
    QCOMPARE(other.capabilityRequests, 1);
    QCOMPARE(other.calls.first().body, QStringLiteral("Bonnie & Clyde"));
    QCOMPARE(other.calls.first().replacesId, 0u); // the other service's notices are not its own
    QCOMPARE(_service->capabilityRequests, 1);
    // Given back so that init() can register the first service again.
    other.unregisterName();
}

void TestSignupNotice::aNewerNoticeTakesThePlaceOfTheOneUp_data()
{
    QTest::addColumn<bool>("closedFirst"); // the first notice was dismissed before the second
    QTest::addColumn<bool>("replaces");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");

    // While the first notice is up, its people are carried over and the count grows to 2. Once it
    // is dismissed they count as seen, and only the newer one is named.
    QTest::newRow("still up: replaced, naming both") << false << true << "2 new sign-ups"
                                                     << "Name 1 (@user1)\nName 2 (@user2)";
    QTest::newRow("dismissed: a new one, naming the newer") << true << false << "New sign-up"
                                                            << "Name 2 (@user2)";
}

void TestSignupNotice::aNewerNoticeTakesThePlaceOfTheOneUp()
{
    QFETCH(bool, closedFirst);
    QFETCH(bool, replaces);
    QFETCH(QString, summary);
    QFETCH(QString, body);

    QWidget dashboard;
    SignupNotice notice(&dashboard, notInView, true, std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus()),
                        std::chrono::milliseconds(0));
    notice.announce(signupRows(QJsonArray{pendingRecord(1)}));
    QTRY_COMPARE(_service->calls.size(), 1);
    // The console has its answer, the notice's id.
    QVERIFY(roundTrip());
    const uint first = _service->calls.first().id;
    if (closedFirst) {
        // The console hears the signal on the same connection, in the same turn.
        BusSignals closed(QStringLiteral("NotificationClosed"));
        _service->close(first);
        QTRY_COMPARE(closed.count, 1);
    }
    notice.announce(signupRows(QJsonArray{pendingRecord(2)}));
    QTRY_COMPARE(_service->calls.size(), 2);
    const FakeNotificationService::Call& second = _service->calls.last();
    QCOMPARE(second.replacesId, replaces ? first : 0u);
    // A replaced notice keeps its id, while a new one gets another.
    QCOMPARE(second.id == first, replaces);
    QCOMPARE(second.summary, summary);
    QCOMPARE(second.body, body);
}

void TestSignupNotice::atMostOneNoticeInTenSeconds()
{
    using namespace std::chrono;
    QWidget dashboard;
    SignupNotice notice(&dashboard, notInView, true,
                        std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus()));
    // A new sign-up every 200 ms for 9 s: the first at once, the rest in one notice 10 s later.
    QElapsedTimer clock;
    // Taken beside the QElapsedTimer because the service stamps its calls with steady_clock, and
    // only times of the same clock can be subtracted.
    const steady_clock::time_point start = steady_clock::now();
    clock.start();
    int announced = 0;
    // At most about 45 announcements, which is far more than the two notices allowed.
    while (clock.elapsed() < 9000) {
        notice.announce(signupRows(QJsonArray{pendingRecord(++announced)}));
        QTest::qWait(200);
    }
    QCOMPARE(_service->calls.size(), 1);
    // The loop ends about 9 s after the start, so the second notice is due in about one second; 3
    // s leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(_service->calls.size(), 2, 3000);
    // Long enough for a stray third notice to show itself before the count is checked again.
    QTest::qWait(500);
    QCOMPARE(_service->calls.size(), 2);
    const FakeNotificationService::Call& first = _service->calls.first();
    const FakeNotificationService::Call& merged = _service->calls.last();
    // Counted from the first announcement: the first notice waits for the service's answer
    // to what it can do.
    const qint64 after = duration_cast<milliseconds>(merged.arrivedAt - start).count();
    QVERIFY2(after >= 10000 && after < 10500, qPrintable(QString::number(after)));
    QCOMPARE(first.summary, QStringLiteral("New sign-up"));
    // The count takes in the first person as well: the first notice is still up and is replaced by
    // one that covers everybody, so 45 announcements give "45 new sign-ups".
    QCOMPARE(merged.summary, QStringLiteral("%1 new sign-ups").arg(announced));
    QCOMPARE(merged.replacesId, first.id);
    QVERIFY(merged.body.startsWith(QStringLiteral("Name 1 (@user1)\nName 2 (@user2)")));
}

void TestSignupNotice::noneWhileTheSignupsAreInView_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("active"); // the console's window, else another
    QTest::addColumn<bool>("notified");

    // Both conditions are needed to stay silent, the Approvals tab and the active window. The
    // other two rows take one of them away in turn.
    QTest::newRow("Approvals in the active window") << 0 << true << false;
    QTest::newRow("Users in the active window") << 1 << true << true;
    QTest::newRow("Approvals behind another window") << 0 << false << true;
}

void TestSignupNotice::noneWhileTheSignupsAreInView()
{
    QFETCH(int, tab);
    QFETCH(bool, active);
    QFETCH(bool, notified);

    DashboardFixture f;
    QVERIFY(f.openLoaded());
    f.find<QTabBar>(QStringLiteral("dashboardTabs"))->setCurrentIndex(tab);
    QWidget other;
    if (active) {
        f.screen->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), f.screen.get());
    } else {
        QVERIFY(activateOther(other));
    }
    refreshWithTwoSignups(f, 1);
    // Shows that the load was applied, so a missing notice is not just one that has not been
    // considered yet.
    QTRY_COMPARE(f.state().pendingUsers.size(), 2);
    QTest::qWait(100);
    QVERIFY(roundTrip());
    QCOMPARE(_service->calls.size(), notified ? 1 : 0);
}

void TestSignupNotice::reviewShowsTheNewPeople_data()
{
    QTest::addColumn<QList<int>>("listed"); // the pending ids when Review is taken
    QTest::addColumn<int>("current"); // the id of the row made current; -1: the top, none selected

    QList<int> first60;
    // Enough rows that the end of the list lies outside the view, so showing 61 or 62 needs
    // scrolling.
    for (int id = 1; id <= 60; ++id)
        first60 << id;
    // The list is copied first because << changes the list it is used on, and the rows below need
    // first60 as it was.
    QTest::newRow("the first named") << (QList<int>(first60) << 61 << 62) << 61;
    QTest::newRow("the first named gone: the next") << (QList<int>(first60) << 62) << 62;
    QTest::newRow("none of them listed: the top") << first60 << -1;
}

void TestSignupNotice::reviewShowsTheNewPeople()
{
    QFETCH(QList<int>, listed);
    QFETCH(int, current);

    const auto servePending = [](DashboardFixture& f, const QList<int>& ids) {
        QJsonArray pending;
        for (int id : ids)
            pending.append(pendingRecord(id));
        QMap<QString, QJsonObject> replies = loadReplies(1);
        replies[dashboard_load::pending] = QJsonObject{{"pending", pending}};
        f.serve(replies);
    };
    DashboardFixture f;
    QList<int> ids;
    for (int id = 1; id <= 60; ++id)
        ids << id;
    // The first load lists 1 to 60, so these count as known and only 61 and 62 are announced
    // later.
    servePending(f, ids);
    QVERIFY(f.openLoaded());
    auto* tabs = f.find<QTabBar>(QStringLiteral("dashboardTabs"));
    tabs->setCurrentIndex(2);
    QWidget other;
    QVERIFY(activateOther(other));

    servePending(f, ids << 61 << 62);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(_service->calls.size(), 1);
    QCOMPARE(_service->calls.first().summary, QStringLiteral("2 new sign-ups"));
    // The list changes while the notice stays up and still names 61 and 62; Review has to find its
    // way in the list as it is now.
    servePending(f, listed);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.state().pendingUsers.size(), listed.size());
    // In the first row the list has 62 entries before and after, so the count alone cannot tell
    // that the reload is over.
    QTRY_VERIFY(!f.state().isLoading);

    _service->invokeAction(_service->calls.first().id, QStringLiteral("review"));
    QTRY_COMPARE(QApplication::activeWindow(), f.screen.get());
    QCOMPARE(tabs->currentIndex(), 0);
    auto* list = f.find<QListView>(QStringLiteral("approvalsList"));
    QTRY_VERIFY(list->hasFocus());
    if (current < 0) {
        // With none of the named people left, the list shows its top and nothing is selected, so
        // that nobody is taken for the new sign-up.
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
        return;
    }
    const QModelIndex index = list->currentIndex();
    QCOMPARE(index.data(RecordListModel::KeyRole).toInt(), current);
    // Being current is not enough, the row must also be the only one selected.
    QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{index});
    QVERIFY(list->verticalScrollBar()->value() > 0);
    // The whole row has to lie inside the viewport; one that is cut off at the edge fails.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(index)));
}

void TestSignupNotice::aSignUpOnTheHubIsAnnounced()
{
    StandInHub hub;
    QVERIFY2(hub.start(), qPrintable(hub.error()));
    ApiService api(hub.baseUrl());
    QVERIFY(StandInHub::signInAdmin(api));
    DashboardScreen dashboard(api);
    dashboard.show();
    QTRY_VERIFY(!dashboard.state().isLoading);
    QWidget other;
    QVERIFY(activateOther(other));
    // The dashboard listens once the hub counts its live channel.
    QTRY_VERIFY_WITH_TIMEOUT(
        runToEnd(api.get(QStringLiteral("/api/health"))).value.value_or(QJsonObject()).value("connectedUsers").toInt()
            == 1,
        10000);

    const QString inviteCode = StandInHub::settings().value(QStringLiteral("inviteCode")).toString();
    // A separate ApiService acts for the new person, apart from the admin's. The temporary lives
    // to the end of the full expression and so through the whole of runToEnd().
    const Outcome<QJsonObject> signUp =
        runToEnd(ApiService(hub.baseUrl())
                     .post(QStringLiteral("/api/auth/register"), QJsonObject{{"username", "sam"},
                                                                             {"password", "sam-pass"},
                                                                             {"displayName", "Sam Reed"},
                                                                             {"inviteCode", inviteCode}}));
    // Checked first, so that a refused registration is reported here and not as a missing notice
    // ten seconds later.
    QVERIFY(signUp.value);
    // Nothing but the hub's event reloads the dashboard here.
    QTRY_COMPARE_WITH_TIMEOUT(_service->calls.size(), 1, 10000);
    QCOMPARE(_service->calls.first().summary, QStringLiteral("New sign-up"));
    QCOMPARE(_service->calls.first().body, QStringLiteral("Sam Reed (@sam)"));
}

// Widgets need a QApplication, which this macro creates; a guiless main would not do here.
QTEST_MAIN(TestSignupNotice)
#include "test_signup_notice.moc"
