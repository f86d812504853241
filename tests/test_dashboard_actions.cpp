/*
 * Presses the dashboard's approve, deny, delete and break-lock buttons against a fake hub, and
 * checks the request sent, the notice shown and the number of loads that follow. Row buttons are
 * looked up by accessible name and pressed after the rows have settled, because a press too soon
 * after the list has changed does not count. Deleting a user asks first, so its answer is arranged
 * before the click or given on the open dialog. The last test destroys the screen with various
 * kinds of work still under way and checks that nothing of it goes on.
 */
#include "fixtures/all_widgets.h"
#include "fixtures/console_recorder.h"
#include "fixtures/dashboard_fixture.h"
#include "fixtures/settled_rows.h"
#include "fixtures/typing.h"

#include "dialogs/change_password_dialog.h"
#include "ui/confirm_dialog.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

using namespace dashboard_load;
using Answer = ConfirmDialog::Answer;
using Notice = DashboardFixture::Notice;

namespace {

// The values are positions in the tab bar and go straight to setCurrentIndex(). Position 2, Files,
// has no action here.
enum Tab { Approvals = 0, Users = 1, Locks = 3 };

// The visible row button that says `name` to a screen reader, on its tab, once a press
// on it counts.
QAbstractButton* rowButton(const DashboardFixture& f, Tab tab, const QString& name)
{
    // The tab comes first, because the search below accepts visible buttons only and the rows of
    // another tab are not visible.
    f.find<QTabBar>(QStringLiteral("dashboardTabs"))->setCurrentIndex(tab);
    QAbstractButton* found = nullptr;
    // Searched again on each try, since the rows and their buttons may appear some time after the
    // load or the change of tab.
    const bool shown = QTest::qWaitFor([&] {
        for (QAbstractButton* button : f.screen->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name && button->isVisible())
                found = button;
        return found != nullptr;
    });
    // The rows that brought the button changed the list: a press counts only later.
    waitForRowsToSettle();
    // Null when no such button showed up in the time allowed.
    return shown ? found : nullptr;
}

// One row action and what it should cause. `path` serves both to set the hub's reply and as the
// exact target expected; `notice` is the text shown on success.
struct Action {
    const char* name;
    Tab tab;
    const char* button;
    QByteArray method;
    const char* path;
    const char* notice;
};

// The names and ids are those of the fixture's generation 1 replies. Other tests take the delete
// entry as kActions[2], so the order matters.
const Action kActions[] = {
    {"approve", Approvals, "Approve User 1", "POST", "/api/auth/approve/1", "User approved"},
    {"deny", Approvals, "Deny User 1", "POST", "/api/auth/deny/1", "User denied"},
    {"delete", Users, "Delete User 1", "DELETE", "/api/auth/users/1", "User deleted"},
    {"break lock", Locks, "Break lock on file1.txt", "POST", "/api/admin/break-lock/1", "Lock broken"},
};

// Presses the row button of `action`, confirming where the action asks first.
void press(const DashboardFixture& f, const Action& action, Answer answer = Answer::Confirm)
{
    QAbstractButton* button = rowButton(f, action.tab, QString::fromUtf8(action.button));
    QVERIFY(button);
    // Of these actions, those on the Users tab are the ones that ask first. The answer is for the
    // next dialog, so it has to be set before the click that opens it.
    if (action.tab == Users)
        ConfirmDialog::answerNextWith(answer);
    button->click();
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestDashboardActions : public QObject {
    Q_OBJECT
private slots:
    void actionReportsAndReloadsOnSuccess_data();
    void actionReportsAndReloadsOnSuccess();
    void approvePressedTwice();
    void aDoubleClickAcrossAReloadActsOnce();
    void deleteKeyTwiceDeniesOnlyTheSelected();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void deleteWhileHubIsDown();
    void disposeWithWorkInFlight_data();
    void disposeWithWorkInFlight();
};

void TestDashboardActions::actionReportsAndReloadsOnSuccess_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QString>("failure"); // empty: success; "*": any text
    // A success, or a failure that leaves unknown what the hub did, is followed by one load.
    QTest::addColumn<int>("reloads");

    // Four outcomes for each of the four actions, 16 rows in all. The action is passed as its
    // index in kActions.
    for (int a = 0; a < int(std::size(kActions)); ++a) {
        const QByteArray name = kActions[a].name;
        QTest::newRow(name + ", success") << a << 200 << QByteArray(R"({"success":true})") << false << "" << 1;
        // The hub has clearly refused, so the lists on screen are still right and no load follows.
        // Its own words become the notice.
        QTest::newRow(name + ", hub says why")
            << a << 404 << QByteArray(R"({"error":"Not there any more"})") << false << "Not there any more" << 0;
        // An error without a text falls back to a fixed message.
        QTest::newRow(name + ", hub says nothing") << a << 400 << QByteArray("{}") << false << "Request failed" << 0;
        // The hub may have acted before the connection went, so one load follows to show the real
        // state. The error text is left open, hence "*".
        QTest::newRow(name + ", connection cut") << a << 200 << QByteArray(R"({"success":true})") << true << "*" << 1;
    }
}

void TestDashboardActions::actionReportsAndReloadsOnSuccess()
{
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, abort);
    QFETCH(QString, failure);
    QFETCH(int, reloads);
    const Action& a = kActions[action];
    DashboardFixture f;
    f.hub().setReply(QString::fromLatin1(a.path), {status, body, {}, false, "application/json", abort});
    QVERIFY(f.openLoaded());
    QList<bool> loadingAtNotice;
    // Notes whether a load was running at the moment of each notice, which could not be told
    // afterwards.
    connect(f.toast(), &Toast::shown, f.toast(), [&] { loadingAtNotice << f.state().isLoading; });
    // Counted after the opening load, so that the later checks see just what the action adds.
    const int loads = f.loadsStarted();

    press(f, a);
    QTRY_COMPARE(f.notices.size(), 1);
    QCOMPARE(f.hub().requestCount(QString::fromLatin1(a.path)), 1);
    // The request count checked just above is 1, so a match is certain to be found.
    const auto sent = std::find_if(f.hub().requests().cbegin(), f.hub().requests().cend(),
                                   [&](const FakeHub::Request& r) { return r.path() == QString::fromLatin1(a.path); });
    const FakeHub::Request& request = *sent;
    QCOMPARE(request.method, a.method);
    QCOMPARE(request.target, QString::fromLatin1(a.path));
    // The user or lock is named in the path alone; the body has to be empty.
    QCOMPARE(request.body, QByteArray());
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok"));

    const Notice& notice = f.notices.first();
    if (failure.isEmpty()) {
        QCOMPARE(notice, (Notice{QString::fromUtf8(a.notice), false}));
        // The notice first, then the reload.
        QCOMPARE(loadingAtNotice, QList<bool>{false});
    } else {
        QVERIFY(notice.isError);
        if (failure == QLatin1String("*"))
            QVERIFY(!notice.message.isEmpty());
        else
            QCOMPARE(notice.message, failure);
    }
    QTRY_COMPARE(f.loadsStarted(), loads + reloads);
    QTRY_VERIFY(!f.state().isLoading);
    // Time for a second load, request or notice to turn up. The three counts below must not have
    // moved.
    QTest::qWait(150);
    QCOMPARE(f.loadsStarted(), loads + reloads);
    QCOMPARE(f.hub().requestCount(QString::fromLatin1(a.path)), 1);
    QCOMPARE(f.notices.size(), 1);
}

void TestDashboardActions::approvePressedTwice()
{
    DashboardFixture f;
    const QString approve = QStringLiteral("/api/auth/approve/1");
    f.hub().setReply(approve, {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());
    const int loads = f.loadsStarted();
    // Holds this path alone, so both approvals stay open together while loads would still be
    // answered.
    f.hub().hold(approve);
    QAbstractButton* button = rowButton(f, Approvals, QStringLiteral("Approve User 1"));
    QVERIFY(button);
    button->click();
    button->click();
    // Neither click is swallowed: nothing in the list has changed between them, so both send a
    // request.
    QTRY_COMPARE(f.hub().held().size(), 2);
    // The row stays until a reload after a success replaces it.
    QVERIFY(button->isVisible());
    QCOMPARE(f.state().pendingUsers.size(), 1);

    f.hub().release();
    QTRY_COMPARE(f.notices.size(), 2);
    QCOMPARE(f.notices,
             (QList<Notice>{{QStringLiteral("User approved"), false}, {QStringLiteral("User approved"), false}}));
    // Each success starts a load of its own, even though the two report the same approval.
    QTRY_COMPARE(f.loadsStarted(), loads + 2);
    QCOMPARE(f.hub().requestCount(approve), 2);
}

namespace {

// A pending reply with one sign-up for each id, in the given order. Id 7 is shown as "User 7",
// which is the name the tests look for on the buttons.
QJsonObject pendingReply(const QList<int>& ids)
{
    QJsonArray pending;
    for (int id : ids)
        pending.append(QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("display_name"), QStringLiteral("User %1").arg(id)}});
    return {{QStringLiteral("pending"), pending}};
}

} // namespace

void TestDashboardActions::aDoubleClickAcrossAReloadActsOnce()
{
    DashboardFixture f;
    f.hub().setReply(pending, {200, jsonBytes(pendingReply({7, 8}))});
    // User 8 gets a good reply too, so a wrong second approval would go through and be counted.
    for (const char* path : {"/api/auth/approve/7", "/api/auth/approve/8"})
        f.hub().setReply(QString::fromLatin1(path), {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());
    auto* list = f.find<QListView>(QStringLiteral("approvalsList"));
    QAbstractButton* button = rowButton(f, Approvals, QStringLiteral("Approve User 7"));
    QVERIFY(button);
    // Set before the click, because the reload that follows the approval fetches this list.
    f.hub().setReply(pending, {200, jsonBytes(pendingReply({8}))});
    f.clickAt(button);
    // The reload after the approval moves the next sign-up up under the pointer before
    // the second click of a double click.
    QTRY_COMPARE(list->model()->rowCount(), 1);
    // The same button object now belongs to user 8: the row was reused, so the second click really
    // lands on another person's button.
    QCOMPARE(button->accessibleName(), QStringLiteral("Approve User 8"));
    f.clickAt(button);
    // Long enough for a wrong request to reach the hub, but the click itself came right after the
    // rows had moved.
    QTest::qWait(200);
    QCOMPARE(f.hub().requestCount(QStringLiteral("/api/auth/approve/7")), 1);
    QCOMPARE(f.hub().requestCount(QStringLiteral("/api/auth/approve/8")), 0);

    // A press once the rows have stayed put is the administrator's own.
    waitForRowsToSettle();
    f.clickAt(button);
    QTRY_COMPARE(f.hub().requestCount(QStringLiteral("/api/auth/approve/8")), 1);
}

void TestDashboardActions::deleteKeyTwiceDeniesOnlyTheSelected()
{
    DashboardFixture f;
    f.hub().setReply(pending, {200, jsonBytes(pendingReply({7, 8, 9}))});
    for (const char* path : {"/api/auth/deny/7", "/api/auth/deny/8"})
        f.hub().setReply(QString::fromLatin1(path), {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());
    auto* list = f.find<QListView>(QStringLiteral("approvalsList"));
    QTRY_VERIFY(list->isVisible());
    // visualRect() is in the coordinates of the viewport, so the click is sent to the viewport and
    // not to the list.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 20, first.center().y()));
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("User 7"));

    f.hub().setReply(pending, {200, jsonBytes(pendingReply({8, 9}))});
    // In this list the Delete key denies the selected sign-up, with no dialog in between.
    QTest::keyClick(list, Qt::Key_Delete);
    QTRY_COMPARE(list->model()->rowCount(), 2);
    // The reload took user 7 away and user 8 moved into its place. The selection must not pass on
    // to user 8, so this second key finds nothing to act on.
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::qWait(200);
    QCOMPARE(f.hub().requestCount(QStringLiteral("/api/auth/deny/7")), 1);
    QCOMPARE(f.hub().requestCount(QStringLiteral("/api/auth/deny/8")), 0);
    QVERIFY(!list->selectionModel()->hasSelection());
    QCOMPARE(f.notices, (QList<Notice>{{QStringLiteral("User denied"), false}}));
}

// Four ways to end the dialog. Just the delete button may send the request; the other three have
// to leave the hub untouched.
void TestDashboardActions::deleteConfirmation_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("sent");
    QTest::newRow("delete") << "delete" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("click outside") << "outside" << false;
}

void TestDashboardActions::deleteConfirmation()
{
    QFETCH(QString, how);
    QFETCH(bool, sent);
    DashboardFixture f;
    QMap<QString, QJsonObject> replies = loadReplies(1);
    // The name holds markup, so that the dialog's text can be checked to show the tags as they
    // are.
    replies[users] =
        QJsonObject{{QStringLiteral("users"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), 7},
                                            {QStringLiteral("display_name"), QStringLiteral("<b>Jonas</b>")},
                                            {QStringLiteral("username"), QStringLiteral("jonas")}}}}};
    f.serve(replies);
    f.hub().setReply(QStringLiteral("/api/auth/users/7"), {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());

    QAbstractButton* button = rowButton(f, Users, QStringLiteral("Delete <b>Jonas</b>"));
    QVERIFY(button);
    // Clicked directly and not through press(), which would answer the dialog before it could be
    // examined.
    button->click();
    ConfirmDialog* dialog = nullptr;
    // The inner brackets hold an assignment: each try stores what was found, so `dialog` is set
    // once the wait succeeds.
    QTRY_VERIFY((dialog = openDialog<ConfirmDialog>()));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("Delete User"));
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("confirmText"));
    QCOMPARE(text->text(), QStringLiteral("Delete <b>Jonas</b>? This cannot be undone."));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Delete"));

    if (how == QLatin1String("delete"))
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        clickOutside(*dialog);
    QTRY_VERIFY(!openDialog<QDialog>());
    if (sent)
        QTRY_COMPARE(f.notices, (QList<Notice>{{QStringLiteral("User deleted"), false}}));
    // Lets a request sent in spite of a cancel arrive before the count is taken.
    QTest::qWait(100);
    QCOMPARE(f.hub().requestCount(QStringLiteral("/api/auth/users/7")), sent ? 1 : 0);
    if (!sent)
        QVERIFY(f.notices.isEmpty());
}

void TestDashboardActions::deleteWhileHubIsDown()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    // Stopped after the load, so the user's row is there to be pressed while the request itself
    // must fail.
    f.stopHub();
    press(f, kActions[2]);
    // The load that follows an outcome unknown finds the hub gone too.
    QTRY_COMPARE(f.notices.size(), 2);
    // The first notice is the failed delete, whose text is left open; the last is the failed load
    // after it.
    QVERIFY(f.notices.first().isError);
    QVERIFY(!f.notices.first().message.isEmpty());
    QCOMPARE(f.notices.last(), (Notice{QStringLiteral("Error loading data"), true}));
    QTest::qWait(150);
    QCOMPARE(f.notices.size(), 2);
    // Nothing new was loaded: the user stays listed.
    QCOMPARE(generationOf(f.state().users), 1);
    QVERIFY(rowButton(f, Users, QStringLiteral("Delete User 1")));
}

void TestDashboardActions::disposeWithWorkInFlight_data()
{
    QTest::addColumn<QString>("work");
    // The names select the branches of the test below by their exact text, so a change here has to
    // be made there too.
    for (const char* work :
         {"first load", "live event load", "approve", "delete confirmation", "delete request", "eject confirmation",
          "eject request", "password dialog", "password request", "reconnect timer"})
        QTest::newRow(work) << QString::fromLatin1(work);
}

void TestDashboardActions::disposeWithWorkInFlight()
{
    QFETCH(QString, work);
    using namespace std::chrono_literals;
    DashboardFixture f;
    FakeHub& hub = f.hub();
    // The requests are all set to succeed. Once released, a reply that still reached the dashboard
    // would give a notice, and the test ends by expecting none.
    hub.setReply(QStringLiteral("/api/auth/approve/1"), {200, R"({"success":true})"});
    hub.setReply(QStringLiteral("/api/auth/users/1"), {200, R"({"success":true})"});
    hub.setReply(QStringLiteral("/api/admin/safe-eject"), {200, R"({"success":true})"});
    hub.setReply(QStringLiteral("/api/auth/change-password"), {200, R"({"success":true})"});
    // Queued before the screen opens, since it is for the first connection: the hub closes it at
    // once, which leaves the dashboard waiting to connect again.
    if (work == QLatin1String("reconnect timer"))
        hub.enqueueSocketScript({false, {FakeHub::SocketEvent::close(0ms)}});

    // This case cannot use openLoaded(), which waits for the load to finish. The others load
    // normally and hold what comes later.
    if (work == QLatin1String("first load")) {
        hub.hold();
        f.open();
        QTRY_COMPARE(hub.held().size(), 7);
    } else {
        QVERIFY(f.openLoaded());
        // The first connection attempt has to be on record by now, or it could be taken for a new
        // one after the screen has gone.
        QTRY_COMPARE(hub.socketAttempts().size(), 1);
        hub.hold();
    }

    if (work == QLatin1String("live event load")) {
        // The event goes to open sockets, so one has to be open before it is sent.
        QTRY_COMPARE(hub.openSockets().size(), 1);
        hub.sendToAll(QStringLiteral(R"({"type":"file_shared"})"));
        QTRY_COMPARE(hub.held().size(), 7);
    } else if (work == QLatin1String("approve")) {
        rowButton(f, Approvals, QStringLiteral("Approve User 1"))->click();
        QTRY_COMPARE(hub.held().size(), 1);
    } else if (work == QLatin1String("delete confirmation")) {
        // No answer is arranged here, so the dialog stays open until the screen is destroyed.
        rowButton(f, Users, QStringLiteral("Delete User 1"))->click();
        QTRY_VERIFY(openDialog<QDialog>());
    } else if (work == QLatin1String("delete request")) {
        press(f, kActions[2]);
        QTRY_COMPARE(hub.held().size(), 1);
    } else if (work == QLatin1String("eject confirmation")) {
        f.button(QStringLiteral("safeEjectButton"))->click();
        QTRY_VERIFY(openDialog<QDialog>());
    } else if (work == QLatin1String("eject request")) {
        ConfirmDialog::answerNextWith(Answer::Confirm);
        f.button(QStringLiteral("safeEjectButton"))->click();
        QTRY_COMPARE(hub.held().size(), 1);
    } else if (work.startsWith(QLatin1String("password"))) {
        f.button(QStringLiteral("changePasswordButton"))->click();
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<QDialog>()));
        if (work == QLatin1String("password request")) {
            // All three fields get the same text, so that the new password and its confirmation
            // agree and the request is sent.
            for (const char* field : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
                typeInto(*dialog, QString::fromLatin1(field), QStringLiteral("abcd"));
            dialog->findChild<QPushButton*>(QStringLiteral("changePasswordButton"))->click();
            QTRY_COMPARE(hub.held().size(), 1);
        }
    } else if (work == QLatin1String("reconnect timer")) {
        // The first connection has ended; the next attempt waits for its timer.
        QTRY_VERIFY(hub.openSockets().isEmpty());
        // Shorter than the reconnect delay: still one attempt afterwards means that the timer is
        // pending.
        QTest::qWait(50);
        QCOMPARE(hub.socketAttempts().size(), 1);
    }

    // Declared before the recorder, which writes to it, so that the list is destroyed after it.
    QStringList console;
    const ConsoleRecorder recorder(console);
    const qsizetype requests = hub.requests().size();
    // Destroys the screen alone; the fixture and the hub live on and can see what it still does.
    // Any dialog has to go with it.
    f.screen.reset();
    QVERIFY(!openDialog<QDialog>());

    // The held replies now go out to a screen that no longer exists.
    hub.release();
    // Twice the delay plus 200 ms, so a reconnect timer left running would fire in this time. A
    // delay of 100 ms would give a wait of 400 ms.
    QTest::qWait(int(DashboardFixture::fastTimings().reconnectDelay.count()) * 2 + 200);
    // Nothing was started after the dashboard went: no request, no reconnection, and
    // nothing escaped a flow.
    QCOMPARE(hub.requests().size(), requests);
    QCOMPARE(hub.socketAttempts().size(), 1);
    QVERIFY2(console.isEmpty(), qPrintable(console.join(u'\n')));
    QVERIFY(!openDialog<QDialog>());
    // None at all: work cut off by closing the dashboard reports neither success nor failure.
    QCOMPARE(f.notices.size(), 0);
}

QTEST_MAIN(TestDashboardActions)
#include "test_dashboard_actions.moc"
