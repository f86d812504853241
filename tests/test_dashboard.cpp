/*
 * Runs a dashboard screen against a fake hub that can hold, cut or withhold its replies, and
 * checks what a load leaves in the state, the widgets and the notices. A test sets the hub's
 * replies, opens the screen, often presses refresh, and then waits for isLoading to fall. Replies
 * and holds have to be in place before the step that sends the requests. The reply builders stamp
 * their content with a generation number, and reading it back tells which load a field came from.
 */
#include "fixtures/dashboard_fixture.h"

#include "ui/confirm_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>

using namespace dashboard_load;
using Answer = ConfirmDialog::Answer;
using Notice = DashboardFixture::Notice;

namespace {

// The notice expected of a failed load, whichever of its requests failed. The second member is the
// error flag; tests compare the whole value, so text and flag both have to match.
const Notice kLoadError{QStringLiteral("Error loading data"), true};

// A users reply of about `bytes`, its users numbered from 1.
QByteArray manyUsers(qint64 bytes)
{
    QByteArray body = R"({"users":[)";
    // The size is tested before each append, so the body passes `bytes` by no more than about one
    // user and the closing brackets. An entry is roughly 100 bytes, so 4 MiB gives some 40,000
    // users. A target of 0 gives an empty list that is still valid JSON.
    for (int i = 1; body.size() < bytes; ++i)
        body += (i > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i)
                + R"(,"display_name":"Someone with a name","username":"user)" + QByteArray::number(i)
                + R"(","role":"user","file_count":3})";
    return body + "]}";
}

// Gives the empty string for a hidden label, so one comparison covers both the text and whether it
// shows. That is why the tables can use an empty text for "not shown".
QString shownText(const QLabel* label)
{
    // Asks whether the label would show once its window does, so the answer does not depend on the
    // window being on screen yet.
    return label->isVisibleTo(label->window()) ? label->text() : QString();
}

// A loaded dashboard, its window active, on the Files tab with the tab bar focused; the
// bar, or null when it did not get there.
QTabBar* openOnFiles(DashboardFixture& f)
{
    if (!f.openLoaded())
        return nullptr;
    // Keyboard focus needs an active window: without one QApplication::focusWidget(), which the
    // find tests rely on, returns null.
    f.screen->activateWindow();
    if (!QTest::qWaitForWindowActive(f.screen.get()))
        return nullptr;
    auto* tabs = f.find<QTabBar>(QStringLiteral("dashboardTabs"));
    // Index 2 is Files. The wait that follows is for the list itself, which shows that the page
    // has really changed and is not covered by the loading placeholder.
    tabs->setCurrentIndex(2);
    if (!QTest::qWaitFor([&] { return f.find(QStringLiteral("filesList"))->isVisible(); }))
        return nullptr;
    tabs->setFocus();
    return tabs;
}

} // namespace

// Qt Test runs these slots in the order they are declared and pairs each one with the slot of the
// same name ending in _data, if there is one. Each test builds its own fixture, so no hub or
// screen state carries over between tests or table rows.
class TestDashboard : public QObject {
    Q_OBJECT
private slots:
    void firstFrameBeforeAnyReply();
    void sevenRequestsStartedTogether();
    void loadAssignsReplies_data();
    void loadAssignsReplies();
    void wrongKindStopsWhereItIs_data();
    void wrongKindStopsWhereItIs();
    void failedRequestFailsWholeLoadAfterTheLast_data();
    void failedRequestFailsWholeLoadAfterTheLast();
    void header_data();
    void header();
    void newestLoadWins_data();
    void newestLoadWins();
    void aLoadThatCanNoLongerShowDropsItsRepliesAtOnce();
    void loadsPastTheMemoryBudgetWaitAsThePendingOne();
    void hubDownAtOpen();
    void silentHubFailsTheLoad();
    void findIsTheShownTabsAndHoldsThroughReloads();
    void findKeepsEveryKeyThroughALoad();
    void findOpensDuringALoad();
};

void TestDashboard::firstFrameBeforeAnyReply()
{
    DashboardFixture f;
    // Held before the screen opens, so no reply can slip in and what is checked below are the
    // screen's own starting values.
    f.hub().hold();
    f.open();
    QCoreApplication::processEvents();

    // Until a health reply says otherwise the hub counts as offline, and the counts in the tab
    // titles are 0.
    QCOMPARE(f.find<QLabel>(QStringLiteral("statusText"))->text(), QStringLiteral("HUB OFFLINE"));
    QCOMPARE(shownText(f.find<QLabel>(QStringLiteral("onlineText"))), QString());
    QCOMPARE(shownText(f.find<QLabel>(QStringLiteral("inviteBadge"))), QString());
    QCOMPARE(shownText(f.find<QLabel>(QStringLiteral("noUsbBadge"))), QString());
    QVERIFY(f.button(QStringLiteral("safeEjectButton"))->isHidden());
    auto* tabs = f.find<QTabBar>(QStringLiteral("dashboardTabs"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("👥 Approvals (0)"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("🔒 Locks (0)"));
    QCOMPARE(tabs->currentIndex(), 0);
    auto* area = f.find<QStackedWidget>(QStringLiteral("tabArea"));
    QCOMPARE(area->currentWidget()->objectName(), QStringLiteral("loadingSkeleton"));
    // Refresh stays enabled during a load. The tests of overlapping loads depend on this, since
    // they start a second load by pressing it again.
    QVERIFY(f.button(QStringLiteral("refreshButton"))->isEnabled());

    f.hub().release();
    // Waits for the state first and then for the label, because the widgets may follow a change of
    // state a little later.
    QTRY_VERIFY(!f.state().isLoading);
    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("statusText"))->text(), QStringLiteral("HUB ACTIVE"));
    QCOMPARE(area->currentWidget()->objectName(), QStringLiteral("tabPages"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("👥 Approvals (1)"));
    QVERIFY(f.notices.isEmpty());
}

void TestDashboard::sevenRequestsStartedTogether()
{
    DashboardFixture f;
    f.hub().hold();
    f.open();
    // All seven arrive while none has been answered.
    QTRY_COMPARE(f.hub().held().size(), 7);
    QStringList targets;
    for (const FakeHub::Request& request : f.hub().held()) {
        QCOMPARE(request.method, QByteArray("GET"));
        // The token goes with each of the seven, the health request included.
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok"));
        targets << request.target;
    }
    // Both lists are sorted because the order in which the requests arrive is not part of what is
    // checked. The targets are compared with their query, so the limit of 20 log entries is.
    targets.sort();
    QStringList expected{"/api/health",      "/api/auth/pending",        "/api/admin/users",     "/api/admin/files/all",
                         "/api/admin/locks", "/api/admin/logs?limit=20", "/api/admin/usb-status"};
    expected.sort();
    QCOMPARE(targets, expected);
    f.hub().release();
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(f.hub().requests().size(), 7);
}

// Each row replaces one reply and leaves the other six as they were. The expected values therefore
// show the effect of that reply alone: the pending rows still expect USB connected with info, and
// the USB rows still expect one pending user.
void TestDashboard::loadAssignsReplies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("usbConnected");
    QTest::addColumn<bool>("hasUsbInfo");
    QTest::addColumn<int>("pendingCount");

    // An empty info object still counts as info, so hasUsbInfo is true here. It is false when info
    // is null or absent.
    QTest::newRow("all there") << usb << QByteArray(R"({"connected":true,"info":{}})") << true << true << 1;
    QTest::newRow("connected false") << usb << QByteArray(R"({"connected":false,"info":{}})") << false << true << 1;
    QTest::newRow("connected absent") << usb << QByteArray(R"({"info":{}})") << false << true << 1;
    QTest::newRow("connected null") << usb << QByteArray(R"({"connected":null})") << false << false << 1;
    // Just the JSON value true counts as connected. A text or a number is not converted, nor is it
    // an error: the load succeeds with usbConnected false.
    QTest::newRow("connected the text true") << usb << QByteArray(R"({"connected":"true"})") << false << false << 1;
    QTest::newRow("connected the number 1") << usb << QByteArray(R"({"connected":1})") << false << false << 1;
    QTest::newRow("info null") << usb << QByteArray(R"({"connected":true,"info":null})") << true << false << 1;
    // Absent, null and empty all mean an empty list and raise no notice. A value of another kind
    // is an error instead, as wrongKindStopsWhereItIs() checks.
    QTest::newRow("pending absent") << pending << QByteArray(R"({})") << true << true << 0;
    QTest::newRow("pending null") << pending << QByteArray(R"({"pending":null})") << true << true << 0;
    QTest::newRow("pending empty") << pending << QByteArray(R"({"pending":[]})") << true << true << 0;
}

void TestDashboard::loadAssignsReplies()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, usbConnected);
    QFETCH(bool, hasUsbInfo);
    QFETCH(int, pendingCount);
    DashboardFixture f;
    // Set before the screen opens, so that the very first load already gets the row's body.
    f.hub().setReply(path, {200, body});
    QVERIFY(f.openLoaded());

    QCOMPARE(f.state().usbConnected, usbConnected);
    QCOMPARE(f.state().usbInfo.has_value(), hasUsbInfo);
    QCOMPARE(f.state().pendingUsers.size(), pendingCount);
    // In the call, health is the request path from dashboard_load, used as the key of the reply
    // map. The state's member of the same name is what that reply became.
    QCOMPARE(f.state().health, loadReplies(1).value(health));
    // Generation 1 in the lists shows that the unusual reply did not keep the ones around it from
    // being assigned.
    QCOMPARE(generationOf(f.state().users), 1);
    QCOMPARE(generationOf(f.state().logs), 1);
    QVERIFY(f.notices.isEmpty());
    // The overlay is there exactly when the hub does not say true.
    QTRY_COMPARE(f.find(QStringLiteral("usbOverlay"))->isVisible(), !usbConnected);
    QCOMPARE(f.find<QLabel>(QStringLiteral("noUsbBadge"))->isVisibleTo(f.screen.get()), !usbConnected);
}

// Each request succeeds here, but one reply holds a value of the wrong JSON kind. Fields are
// assigned in a fixed order and the load stops at the bad one, so `assigned` is also the index of
// the field that fails.
void TestDashboard::wrongKindStopsWhereItIs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // How many of the fields, in assignment order, hold the second load's values:
    // health, pending, users, files, locks, logs, usbConnected, usbInfo.
    QTest::addColumn<int>("assigned");

    // Index 4 is locks: health, pending, users and files are already from the second load, while
    // locks and all that follows keep the values of the first.
    QTest::newRow("locks an object") << locks << QByteArray(R"({"locks":{"id":2}})") << 4;
    QTest::newRow("pending a text") << pending << QByteArray(R"({"pending":"none"})") << 1;
    QTest::newRow("users a number") << users << QByteArray(R"({"users":3})") << 2;
    QTest::newRow("files true") << files << QByteArray(R"({"files":true})") << 3;
    QTest::newRow("logs an object") << logs << QByteArray(R"({"logs":{}})") << 5;
    // Index 7 is the info. The `connected` value from the same reply is assigned before it, so
    // that one does change.
    QTest::newRow("info a list") << usb << QByteArray(R"({"connected":false,"info":[1]})") << 7;
    QTest::newRow("info a text") << usb << QByteArray(R"({"connected":false,"info":"usb"})") << 7;
}

void TestDashboard::wrongKindStopsWhereItIs()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, assigned);
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    // Must be true at the start, or the later check could not tell an untouched usbConnected from
    // the second load's false.
    QVERIFY(f.state().usbConnected);

    QMap<QString, QJsonObject> second = loadReplies(2, false);
    f.serve(second);
    // Has to come after serve(), which sets a reply for this path too; the other way round the
    // good reply would replace the bad one.
    f.hub().setReply(path, {200, body});
    f.button(QStringLiteral("refreshButton"))->click();
    // The click marks the load as running before it returns. Without this check the wait below
    // could pass before the load had even begun.
    QVERIFY(f.state().isLoading);
    QTRY_VERIFY(!f.state().isLoading);

    const DashboardScreenState& s = f.state();
    // With assigned = 4, steps 0 to 3 expect generation 2, and steps 4 and 5, locks and logs,
    // expect 1.
    const auto expectGeneration = [assigned](int step) { return step < assigned ? 2 : 1; };
    QCOMPARE(s.health->value(QStringLiteral("connectedUsers")).toInt(), expectGeneration(0));
    QCOMPARE(generationOf(s.pendingUsers), expectGeneration(1));
    QCOMPARE(generationOf(s.users), expectGeneration(2));
    QCOMPARE(generationOf(s.files), expectGeneration(3));
    QCOMPARE(generationOf(s.locks), expectGeneration(4));
    QCOMPARE(generationOf(s.logs), expectGeneration(5));
    // usbConnected is step 6. Up to assigned = 6 it keeps the first load's true; with 7 it has
    // become false.
    QCOMPARE(s.usbConnected, assigned <= 6); // the second load says false
    // The info is the last step, and no row gets past it, so it is from the first load in each of
    // them.
    QCOMPARE(s.usbInfo->value(QStringLiteral("generation")).toInt(), 1);
    QCOMPARE(f.notices, QList<Notice>{kLoadError});
}

// The ways a single request can fail: an error status, a body that is not JSON, JSON that is not
// an object, and a connection cut during the reply. Each one fails the whole load with the same
// notice, whatever error text the hub sent.
void TestDashboard::failedRequestFailsWholeLoadAfterTheLast_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("abort");

    QTest::newRow("health 500") << health << 500 << QByteArray(R"({"error":"Hub broke"})") << false;
    QTest::newRow("users 401") << users << 401 << QByteArray(R"({"error":"Unauthorized"})") << false;
    QTest::newRow("logs not JSON") << logs << 200 << QByteArray("<html>") << false;
    QTest::newRow("files a list") << files << 200 << QByteArray("[]") << false;
    // The body is a good reply on its own, so it is the cut alone that makes this request fail.
    QTest::newRow("usb cut mid-reply") << usb << 200 << QByteArray(R"({"connected":true,"info":{}})") << true;
}

void TestDashboard::failedRequestFailsWholeLoadAfterTheLast()
{
    QFETCH(QString, failing);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, abort);
    DashboardFixture f;
    QVERIFY(f.openLoaded());

    f.serve(loadReplies(2));
    // The abort flag is last and the values are given by position, so the ones between have to be
    // written out.
    f.hub().setReply(failing, {status, body, {}, false, "application/json", abort});
    // The slowest request is held: the failure must wait for it.
    const QString slowest = failing == pending ? health : pending;
    f.hub().hold(slowest);
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.hub().held().size(), 1);
    // Gives the other six replies, the failing one among them, time to come in. The two checks
    // below then show that a failure already known is kept back until the last request ends.
    QTest::qWait(100);
    QVERIFY(f.state().isLoading);
    QVERIFY(f.notices.isEmpty());

    f.hub().release();
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(f.notices, QList<Notice>{kLoadError});
    // Nothing of the second load was kept.
    QCOMPARE(f.state().health->value(QStringLiteral("connectedUsers")).toInt(), 1);
    // Unlike a value of the wrong kind, which leaves the fields before it changed, a failed
    // request is known before the first field is assigned. The old state therefore stays whole.
    const DashboardScreenState& s = f.state();
    // QList<int>(5, 1) with round brackets is five ones; braces would make it the two numbers 5
    // and 1. The brackets around the first list keep the macro from splitting it at its commas.
    QCOMPARE((QList<int>{generationOf(s.pendingUsers), generationOf(s.users), generationOf(s.files),
                         generationOf(s.locks), generationOf(s.logs)}),
             QList<int>(5, 1));
    QCOMPARE(f.state().usbInfo->value(QStringLiteral("generation")).toInt(), 1);
}

// A row gives one health reply and the three header texts it should lead to. The parts are
// independent: the status needs hubInitialized to be the JSON value true, the count needs a
// number, and the invite code shows in whatever kind it comes.
void TestDashboard::header_data()
{
    QTest::addColumn<QByteArray>("health");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("online"); // empty: not shown
    QTest::addColumn<QString>("invite"); // empty: not shown

    QTest::newRow("active") << QByteArray(R"({"hubInitialized":true,"connectedUsers":3,"inviteCode":"SELV-1"})")
                            << "HUB ACTIVE"
                            << "3 online"
                            << "🔑 SELV-1";
    // The online count does not depend on the status: it shows 3 even while the hub counts as
    // offline.
    QTest::newRow("not initialised, three online")
        << QByteArray(R"({"hubInitialized":false,"connectedUsers":3})") << "HUB OFFLINE"
        << "3 online"
        << "";
    QTest::newRow("initialised missing") << QByteArray(R"({"connectedUsers":3})") << "HUB OFFLINE"
                                         << "3 online"
                                         << "";
    QTest::newRow("initialised the text true") << QByteArray(R"({"hubInitialized":"true"})") << "HUB OFFLINE"
                                               << "0 online"
                                               << "";
    QTest::newRow("count absent, invite null")
        << QByteArray(R"({"hubInitialized":true,"inviteCode":null})") << "HUB ACTIVE"
        << "0 online"
        << "";
    QTest::newRow("count null") << QByteArray(R"({"hubInitialized":true,"connectedUsers":null})") << "HUB ACTIVE"
                                << "0 online"
                                << "";
    QTest::newRow("numeric invite") << QByteArray(R"({"hubInitialized":true,"inviteCode":2025})") << "HUB ACTIVE"
                                    << "0 online"
                                    << "🔑 2025";
    // The tags have to appear as typed, which is why header() also checks that the label's format
    // is plain text.
    QTest::newRow("markup stays text") << QByteArray(R"({"hubInitialized":true,"inviteCode":"<b>x</b>"})")
                                       << "HUB ACTIVE"
                                       << "0 online"
                                       << "🔑 <b>x</b>";
    // Any invite code that is there shows; the header stays one line.
    QTest::newRow("invite a truth value") << QByteArray(R"({"inviteCode":false})") << "HUB OFFLINE"
                                          << "0 online"
                                          << "🔑 false";
    // Lists and objects show as compact JSON, so the space after the comma in the reply is gone
    // from the badge.
    QTest::newRow("invite a list") << QByteArray(R"({"inviteCode":["A", 1]})") << "HUB OFFLINE"
                                   << "0 online"
                                   << R"(🔑 ["A",1])";
    QTest::newRow("invite an object") << QByteArray(R"({"inviteCode":{"a":null}})") << "HUB OFFLINE"
                                      << "0 online"
                                      << R"(🔑 {"a":null})";
    // Each line break, carriage return or tab becomes one space and runs are not shortened: \r\n
    // leaves the two spaces after the dash.
    QTest::newRow("invite with line breaks") << QByteArray(R"({"inviteCode":"SELV\n-\r\n1\t2"})") << "HUB OFFLINE"
                                             << "0 online"
                                             << "🔑 SELV -  1 2";
    // U+202E would make the text after it run from right to left, so it is shown as the
    // replacement character U+FFFD.
    QTest::newRow("invite with an override") << QByteArray(R"({"inviteCode":"SELV\u202e1-2"})") << "HUB OFFLINE"
                                             << "0 online"
                                             << "🔑 SELV\uFFFD1-2";
    // The count is a number or nothing: any other kind counts no one.
    QTest::newRow("count a truth value") << QByteArray(R"({"connectedUsers":true})") << "HUB OFFLINE"
                                         << "0 online"
                                         << "";
    // The text begins with a digit but is not read as a number; it counts as 0 and its line breaks
    // never reach the header.
    QTest::newRow("count a text") << QByteArray(R"({"connectedUsers":"3\n\n\n"})") << "HUB OFFLINE"
                                  << "0 online"
                                  << "";
    QTest::newRow("count a list") << QByteArray(R"({"connectedUsers":[3]})") << "HUB OFFLINE"
                                  << "0 online"
                                  << "";
}

void TestDashboard::header()
{
    // This local hides the path constant of the same name, so the reply below has to be set with
    // dashboard_load::health.
    QFETCH(QByteArray, health);
    QFETCH(QString, status);
    QFETCH(QString, online);
    QFETCH(QString, invite);
    DashboardFixture f;
    f.hub().setReply(dashboard_load::health, {200, health});
    QVERIFY(f.openLoaded());
    QCoreApplication::processEvents();

    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("statusText"))->text(), status);
    QCOMPARE(shownText(f.find<QLabel>(QStringLiteral("onlineText"))), online);
    QCOMPARE(shownText(f.find<QLabel>(QStringLiteral("inviteBadge"))), invite);
    QCOMPARE(f.find<QLabel>(QStringLiteral("inviteBadge"))->textFormat(), Qt::PlainText);
    // Qt draws square corners for a radius over half the height.
    const QLabel* badge = f.find<QLabel>(QStringLiteral("inviteBadge"));
    // Rows without an invite code hide the badge, and a hidden one may not have its final height,
    // so the shape is checked just where it shows.
    if (badge->isVisible()) {
        const QRegularExpressionMatch radius =
            QRegularExpression(QStringLiteral("border-radius: *(\\d+)px")).match(badge->styleSheet());
        QVERIFY(radius.hasMatch());
        // A radius of 10, for example, needs a badge at least 20 pixels high. The message gives
        // both numbers when the check fails.
        QVERIFY2(2 * radius.captured(1).toInt() <= badge->height(),
                 qPrintable(QStringLiteral("radius %1, height %2").arg(radius.captured(1)).arg(badge->height())));
    }
    QCOMPARE(f.find<QLabel>(QStringLiteral("addressBadge"))->text(),
             QStringLiteral("127.0.0.1:%1").arg(f.hub().port()));
}

void TestDashboard::newestLoadWins_data()
{
    // Two loads, A (generation 2) and B (generation 3): upper case starts one, lower
    // case lets its replies go. shown: the generation shown after each end.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("errors");
    // In "ABba" both loads start before either ends. B's end shows 3; A, which is older, must not
    // overwrite it, so 3 is seen again.
    QTest::newRow("B ends first, A is dropped") << "ABba"
                                                << "" << QList<int>{3, 3} << 0;
    QTest::newRow("A ends first, both apply") << "ABab"
                                              << "" << QList<int>{2, 3} << 0;
    QTest::newRow("A ends before B starts") << "AaBb"
                                            << "" << QList<int>{2, 3} << 0;
    // A's health request fails after B has been shown. The failure of a load that no longer
    // matters is dropped without a notice.
    QTest::newRow("stale failure, no notice") << "ABba"
                                              << "A" << QList<int>{3, 3} << 0;
    // B's failure leaves generation 1 on screen and gives the one notice. As nothing newer than A
    // was shown, A still applies when it ends, giving 2.
    QTest::newRow("newest failed, older applies") << "ABba"
                                                  << "B" << QList<int>{1, 2} << 1;
    // A fails while B is still running, so nothing newer has been shown yet and its failure is
    // reported.
    QTest::newRow("older failed before the newest ends") << "ABab"
                                                         << "A" << QList<int>{1, 3} << 1;
}

void TestDashboard::newestLoadWins()
{
    QFETCH(QString, steps);
    QFETCH(QString, failing);
    QFETCH(QList<int>, shown);
    QFETCH(int, errors);
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    // From here on requests stay unanswered until a lower-case step lets them go. The opening load
    // is already over and shows generation 1.
    f.hub().hold();
    // A reply is chosen when its request arrives; owners[i] is the load of held()[i].
    QString owners;
    QList<int> seen;
    for (const QChar step : steps) {
        const QChar load = step.toUpper();
        if (step.isUpper()) {
            QMap<QString, QJsonObject> replies = loadReplies(load == u'A' ? 2 : 3);
            f.serve(replies);
            // An empty `failing` equals neither letter, so in those rows both loads succeed. The
            // error reply is set after serve(), or serve() would replace it.
            if (failing == load)
                f.hub().setReply(health, {500, R"({"error":"down"})"});
            f.button(QStringLiteral("refreshButton"))->click();
            owners += QString(7, load);
            // All seven have to arrive before the next step. Otherwise a late request would get
            // the next load's replies, and `owners` would no longer match the hub's list by
            // position.
            QTRY_COMPARE(f.hub().held().size(), owners.size());
            continue;
        }
        // Runs from the end so that taking out entry i does not shift the ones still to be
        // visited. After "AB" the string is seven A's and seven B's; step b releases positions 13
        // down to 7.
        for (qsizetype i = owners.size() - 1; i >= 0; --i) {
            if (owners[i] == load) {
                f.hub().releaseAt(i);
                owners.remove(i, 1);
            }
        }
        // A dropped load changes nothing, so give it the time it would take to.
        QTest::qWait(200);
        // The replies carry the generation as connectedUsers, so this number says which load is
        // shown. -1 stands for no health at all.
        seen << (f.state().health ? f.state().health->value(QStringLiteral("connectedUsers")).toInt() : -1);
    }
    QCOMPARE(seen, shown);
    // Locks and USB info have to agree with health, so that the state is never a mix of two loads.
    QCOMPARE(generationOf(f.state().locks), shown.last());
    QCOMPARE(f.state().usbInfo->value(QStringLiteral("generation")).toInt(), shown.last());
    QVERIFY(!f.state().isLoading);
    QCOMPARE(f.notices.size(), errors);
    for (const Notice& notice : std::as_const(f.notices))
        QCOMPARE(notice, kLoadError);
    // Three loads of seven requests: the opening one, A and B. A dropped or failed load is not
    // tried again.
    QCOMPARE(f.hub().requests().size(), 21);
}

void TestDashboard::aLoadThatCanNoLongerShowDropsItsRepliesAtOnce()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    f.hub().setReply(users, {200, manyUsers(4 << 20)});
    // Holding one path lets a load take in its six other replies, the large one included, and
    // still not end.
    f.hub().hold(health);
    // A: all in but its health reply.
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_VERIFY(f.screen->loadBytesHeld() > 4 << 20);
    // Measured here because what a load holds need not equal the size of its replies. B gets the
    // same replies, so the two together must hold exactly twice this.
    const qint64 heldByA = f.screen->loadBytesHeld();
    // B comes in whole and is shown: A, still waiting, can no longer be.
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.hub().held().size(), 2);
    QTRY_COMPARE(f.screen->loadBytesHeld(), 2 * heldByA);
    // Held requests are in order of arrival: 0 is A's health and 1 is B's. Letting B's go ends the
    // newer load first.
    f.hub().releaseAt(1);
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(f.hub().held().size(), 1);
    // A's health request is still open, yet the bytes of its other replies are already gone. They
    // are not kept until A itself ends.
    QCOMPARE(f.screen->loadBytesHeld(), 0);
    QVERIFY(f.state().users.size() > 10000);
    f.hub().release();
    QTRY_COMPARE(f.hub().held().size(), 0);
    // Gives A's late reply time to do harm: it must neither bring bytes back nor raise a notice.
    QTest::qWait(100);
    QCOMPARE(f.screen->loadBytesHeld(), 0);
    QVERIFY(f.notices.isEmpty());
}

void TestDashboard::loadsPastTheMemoryBudgetWaitAsThePendingOne()
{
    DashboardFixture f;
    // Large enough that a few loads reach the budget of 256 MiB.
    f.hub().setReply(users, {200, manyUsers(20 << 20)});
    QVERIFY(f.openLoaded());
    // What one load of these lists holds, measured on a load held open.
    f.hub().hold(health);
    f.button(QStringLiteral("refreshButton"))->click();
    // By path: on a slow build the update check's request may come in between.
    QTRY_COMPARE(f.hub().requestCount(users), 2);
    QTRY_VERIFY(f.screen->loadBytesHeld() > 20 << 20);
    const qint64 oneLoad = f.screen->loadBytesHeld();
    // Rounded down to whole loads: if one held 40 MiB, 6 would fit. At least 2 are needed, so that
    // loads really run side by side.
    const int fit = int((256LL << 20) / oneLoad);
    QVERIFY2(fit >= 2 && fit < 16, qPrintable(QString::number(oneLoad)));

    // As many loads as fit in 256 MiB run; the one past them waits, and the calls after
    // it add nothing.
    for (int i = 0; i < fit + 2; ++i)
        f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.hub().held().size(), fit);
    // The count must also stay there: a load started too many would show up as one more held
    // request during this wait.
    QTest::qWait(300);
    QCOMPARE(f.hub().held().size(), fit);
    // The 1 is the load that openLoaded() ran. The waiting one is not counted until it starts.
    QCOMPARE(f.loadsStarted(), 1 + fit);
    QVERIFY(f.screen->loadBytesHeld() <= 256LL << 20);

    // The waiting load starts once the others end.
    f.hub().release();
    // One more than before, however many presses came after the budget was reached: they share a
    // single waiting load.
    QTRY_COMPARE(f.loadsStarted(), 2 + fit);
    QTRY_VERIFY(!f.state().isLoading);
    QVERIFY(f.notices.isEmpty());
}

void TestDashboard::hubDownAtOpen()
{
    // Built with false, the fixture has no hub to answer, so the first load fails.
    DashboardFixture f(false);
    f.open();
    QTRY_COMPARE(f.notices, QList<Notice>{kLoadError});
    QVERIFY(!f.state().isLoading);
    // The event channel fails on as well, silently.
    QTest::qWait(700);
    // Still the one notice of the load, although the event channel has had time to fail again.
    QCOMPARE(f.notices.size(), 1);
    QVERIFY(!f.state().health);
    QVERIFY(f.state().pendingUsers.isEmpty() && f.state().users.isEmpty() && f.state().files.isEmpty()
            && f.state().locks.isEmpty() && f.state().logs.isEmpty());
    // USB counts as connected until a reply says otherwise. A hub that cannot be reached therefore
    // does not bring up the USB cover.
    QVERIFY(f.state().usbConnected);
    QVERIFY(!f.find(QStringLiteral("usbOverlay"))->isVisible());
    QVERIFY(f.button(QStringLiteral("safeEjectButton"))->isHidden());
    QCOMPARE(f.find<QLabel>(QStringLiteral("statusText"))->text(), QStringLiteral("HUB OFFLINE"));
    // A failed load also ends the placeholder, leaving the empty pages.
    QCOMPARE(f.find<QStackedWidget>(QStringLiteral("tabArea"))->currentWidget()->objectName(),
             QStringLiteral("tabPages"));
}

void TestDashboard::silentHubFailsTheLoad()
{
    using namespace std::chrono_literals;
    // With 300ms the load gives up well within the five seconds that QTRY_COMPARE waits by
    // default.
    DashboardFixture f(true, 300ms);
    // One of the seven is accepted and never answered.
    f.hub().setReply(logs, {.neverAnswer = true});
    f.open();
    auto* area = f.find<QStackedWidget>(QStringLiteral("tabArea"));
    QCOMPARE(area->currentWidget()->objectName(), QStringLiteral("loadingSkeleton"));
    QTRY_COMPARE(f.notices, QList<Notice>{kLoadError});
    QVERIFY(!f.state().isLoading);
    QCOMPARE(area->currentWidget()->objectName(), QStringLiteral("tabPages"));
    // Health was answered, but a load with one request missing assigns nothing.
    QVERIFY(!f.state().health);
}

void TestDashboard::findIsTheShownTabsAndHoldsThroughReloads()
{
    DashboardFixture f;
    // USB starts as not connected, so the cover is up and the shortcut can first be tried beneath
    // it.
    f.serve(loadReplies(1, false));
    QVERIFY(f.openLoaded());
    f.screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
    auto* tabs = f.find<QTabBar>(QStringLiteral("dashboardTabs"));
    tabs->setCurrentIndex(2);
    QTRY_VERIFY(f.find(QStringLiteral("filesList"))->isVisible());
    const QStringList bars{"approvalsFindBar", "usersFindBar", "filesFindBar", "locksFindBar", "logsFindBar"};

    // Nothing while the USB cover is up.
    QVERIFY(f.find(QStringLiteral("usbOverlay"))->isVisible());
    QTest::keyClick(f.screen.get(), Qt::Key_F, Qt::ControlModifier);
    for (const QString& bar : bars)
        QVERIFY(!f.find(bar)->isVisible());

    // The cover goes once a load reports USB connected, so the hub's replies have to change before
    // the button asks again.
    f.serve(loadReplies(1));
    f.button(QStringLiteral("checkAgainButton"))->click();
    QTRY_VERIFY(!f.find(QStringLiteral("usbOverlay"))->isVisible());
    QTRY_VERIFY(!f.state().isLoading);
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_F, Qt::ControlModifier);
    for (const QString& bar : bars)
        QCOMPARE(f.find(bar)->isVisible(), bar == QStringLiteral("filesFindBar"));
    // The shortcut must also move the focus into the bar that opened. Being inside filesFindBar
    // shows that the field is the Files tab's own.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field && f.find(QStringLiteral("filesFindBar"))->isAncestorOf(field));
    const QString tabText = tabs->tabText(2);

    // Generation 1 holds one file, with 1 in its name, so this finds 0 of 1. The search text is in
    // upper case, so its later match also shows that case is ignored.
    QTest::keyClicks(field, QStringLiteral("FILE2"));
    auto* count = f.find<QLabel>(QStringLiteral("filesFindCount"));
    QTRY_COMPARE(count->text(), QStringLiteral("0 of 1"));
    QCOMPARE(f.find<QLabel>(QStringLiteral("filesEmpty"))->text(), QStringLiteral("No matches"));
    // The tab still counts the whole list.
    QCOMPARE(tabs->tabText(2), tabText);

    // The new list holds a file of generation 2. The text still in the field is applied to it
    // without another key press, which changes the count to 1 of 1.
    f.serve(loadReplies(2));
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(count->text(), QStringLiteral("1 of 1"));
    QVERIFY(f.find(QStringLiteral("filesList"))->isVisible());
    QCOMPARE(field->text(), QStringLiteral("FILE2"));
}

void TestDashboard::findKeepsEveryKeyThroughALoad()
{
    DashboardFixture f;
    QTabBar* tabs = openOnFiles(f);
    QVERIFY(tabs);
    QTest::keyClick(tabs, Qt::Key_F, Qt::ControlModifier);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field && f.find(QStringLiteral("filesFindBar"))->isAncestorOf(field));
    // Half of the word is typed before the load and the rest during it, so the final text shows
    // whether anything was lost or cleared on the way.
    QTest::keyClicks(field, QStringLiteral("fi"));

    // A reload held open: the placeholder takes the tab area, the field keeps the keys.
    f.hub().hold();
    f.button(QStringLiteral("refreshButton"))->click();
    auto* area = f.find<QStackedWidget>(QStringLiteral("tabArea"));
    QTRY_COMPARE(area->currentWidget()->objectName(), QStringLiteral("loadingSkeleton"));
    // With all seven held the load cannot end, so the placeholder stays up for the keys below.
    QTRY_COMPARE(f.hub().held().size(), 7);
    QVERIFY(field->isVisible());
    QCOMPARE(QApplication::focusWidget(), field);
    for (const char key : {'l', 'e', '1'}) {
        // Sent to whatever has the focus, not to the field directly, so a lost focus would show as
        // missing letters. Handling events between the keys gives the screen its chance to take
        // the focus away.
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
    }
    QCOMPARE(field->text(), QStringLiteral("file1"));

    f.hub().release();
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(QApplication::focusWidget(), field);
    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("filesFindCount"))->text(), QStringLiteral("1 of 1"));
    // The list comes back with the screen's next refresh.
    QTRY_VERIFY(f.find(QStringLiteral("filesList"))->isVisible());
}

void TestDashboard::findOpensDuringALoad()
{
    DashboardFixture f;
    QTabBar* tabs = openOnFiles(f);
    QVERIFY(tabs);

    f.hub().hold();
    f.button(QStringLiteral("refreshButton"))->click();
    auto* area = f.find<QStackedWidget>(QStringLiteral("tabArea"));
    QTRY_COMPARE(area->currentWidget()->objectName(), QStringLiteral("loadingSkeleton"));
    // The shown tab's bar opens in the placeholder's time, and no other tab's.
    QTest::keyClick(tabs, Qt::Key_F, Qt::ControlModifier);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field && f.find(QStringLiteral("filesFindBar"))->isAncestorOf(field));
    QVERIFY(field->isVisible());
    QVERIFY(!f.find(QStringLiteral("usersFindBar"))->isVisible());
    // Typed before the reloaded list is there; the search has to be applied when the load ends.
    QTest::keyClicks(field, QStringLiteral("file1"));

    f.hub().release();
    QTRY_VERIFY(!f.state().isLoading);
    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("filesFindCount"))->text(), QStringLiteral("1 of 1"));
}

// Supplies main(), which creates the application object and runs the slots. The moc include is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
