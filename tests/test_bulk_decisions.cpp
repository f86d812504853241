/*
 * Works the Approvals list and its bulk bar with clicks and keys, and checks which decisions are
 * posted, in what order, and what the bar, notices, selection and keyboard focus show during and
 * after a run. Sign-ups are known by number: servePending() sets what the fake hub lists,
 * openListing() shows it, and selectedIds() and postedIds() read the results back as ids rather
 * than rows. Replies to decisions can be held at the hub, which lets a test stop a run, send
 * events or answer requests at a known point. Replies and holds have to be in place before the
 * press that starts the run. The last test takes the same way through a StandInHub instead of the
 * fake.
 */
#include "fixtures/coro_test.h"
#include "fixtures/dashboard_fixture.h"
#include "fixtures/stand_in_hub.h"

#include "ui/confirm_dialog.h"
#include "ui/record_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <functional>

using namespace std::chrono_literals;
using Answer = ConfirmDialog::Answer;
using Replies = QMap<int, FakeHub::Reply>; // by sign-up id; the others succeed

namespace {

// Both names are made from the id, so a test can write down the expected text: sign-up 3 is
// "Person 3 (@person3)".
QJsonObject signup(int id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display_name"), QStringLiteral("Person %1").arg(id)},
            {QStringLiteral("username"), QStringLiteral("person%1").arg(id)}};
}

// Both ends are included, and the list is empty when `last` is below `first`: range(1, 0) stands
// for "nothing sent" in denyAsksFirst().
QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// From now on each load lists these sign-ups.
void servePending(DashboardFixture& f, const QList<int>& ids)
{
    // The order of `ids` is the order of the rows. The fake hub does not drop a sign-up once it is
    // decided, so a test that needs this has to call the function again with those that remain.
    QJsonArray pending;
    for (int id : ids)
        pending.append(signup(id));
    QMap<QString, QJsonObject> replies = loadReplies(1);
    // Only the pending list is replaced; the other replies of a load stay as loadReplies(1) made
    // them.
    replies[dashboard_load::pending] = QJsonObject{{QStringLiteral("pending"), pending}};
    f.serve(replies);
}

QListView* approvalsList(const DashboardFixture& f)
{
    return f.find<QListView>(QStringLiteral("approvalsList"));
}

QList<int> selectedIds(const DashboardFixture& f)
{
    QList<int> ids;
    for (const QModelIndex& index : approvalsList(f)->selectionModel()->selectedRows())
        ids << index.data(RecordListModel::KeyRole).toInt();
    // The selection model gives rows in an order that depends on how they were selected, so the
    // ids are sorted before tests compare them with ascending lists.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Cuts the prefix off each matching path, so "/api/auth/approve/7" gives 7. The ids are left in
// the order the hub received them, which lets a comparison check the order of sending as well.
QList<int> postedIds(const DashboardFixture& f, const QString& prefix)
{
    QList<int> ids;
    for (const FakeHub::Request& request : f.hub().requests())
        if (request.method == "POST" && request.path().startsWith(prefix))
            ids << request.path().mid(prefix.size()).toInt();
    return ids;
}

QLabel* barText(const DashboardFixture& f)
{
    return f.find<QLabel>(QStringLiteral("approvalsBulkText"));
}

QWidget* bulkBar(const DashboardFixture& f)
{
    return f.find(QStringLiteral("approvalsBulkBar"));
}

// Clicks a row of the Approvals list through the window, with these keys held.
void clickRow(const DashboardFixture& f, int row, Qt::KeyboardModifiers modifiers = {})
{
    QListView* list = approvalsList(f);
    // visualRect() works in viewport coordinates, which is why the click goes to the viewport and
    // not to the list itself. The row has to be scrolled into view.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // Left of the row's buttons.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, QPoint(rect.left() + 40, rect.center().y()));
}

// A dashboard on Approvals listing sign-ups 1 to `count`, the list in sight.
bool openListing(DashboardFixture& f, int count)
{
    // Set before the screen opens, so that its first load already brings these sign-ups. Failures
    // are returned as false, and the caller's QVERIFY ends the test.
    servePending(f, range(1, count));
    if (!f.openLoaded())
        return false;
    // Keyboard focus takes effect only in the active window, and the tests send keys and look at
    // the focused widget.
    f.screen->activateWindow();
    QListView* list = approvalsList(f);
    // The end of a load is not enough: the rows must be in the model and the list visible before
    // anything can be clicked.
    if (!QTest::qWaitFor([&] { return list->isVisible() && list->model()->rowCount() == count; }))
        return false;
    list->setFocus();
    return true;
}

// The same with every one selected.
bool openWithAllSelected(DashboardFixture& f, int count)
{
    if (!openListing(f, count))
        return false;
    QListView* list = approvalsList(f);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // A press on the bar counts once the selection has stood for 400 ms.
    QTest::qWait(450);
    // Confirms that Ctrl+A reached each row, since the callers count on all `count` sign-ups being
    // in the run.
    return int(list->selectionModel()->selectedRows().size()) == count;
}

// Looks for the words that a run's summary has, as in "10 approved" or "2 denied", so it tells
// when a run has ended without knowing the counts.
bool runNoticeShown(const DashboardFixture& f)
{
    return std::any_of(f.notices.begin(), f.notices.end(), [](const DashboardFixture::Notice& notice) {
        return notice.message.contains(QLatin1String("approved")) || notice.message.contains(QLatin1String("denied"));
    });
}

} // namespace

// Lets the map be a column type in runs_data(). The alias is needed because the comma in QMap<int,
// FakeHub::Reply> would split the macro's argument in two.
Q_DECLARE_METATYPE(Replies)

class TestBulkDecisions : public QObject {
    Q_OBJECT
private slots:
    void selectionGestures_data();
    void selectionGestures();
    void runs_data();
    void runs();
    void denyAsksFirst_data();
    void denyAsksFirst();
    void aPressRightAfterTheSelectionChangedIsIgnored();
    void theSelectionFollowsTheRecordsAcrossReloads();
    void eventsDuringARunLoadOneAtATime();
    void loadsDuringARunStartASecondApart();
    void theKeyboardStaysInTheBarThroughARun();
    void theKeyboardGoesOnAfterTheDecidedRows();
    void approveManyOnTheStandInHub();
};

void TestBulkDecisions::selectionGestures_data()
{
    // Rows are 0 to 5 (ids 1 to 6); each step is a click or a key on the list.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("bar"); // its text, empty when it is hidden

    // A second plain click replaces the first selection. With one row selected the bar stays
    // hidden; it shows from two on.
    QTest::newRow("a click selects one") << QStringList{"click 1", "click 3"} << QList<int>{4} << "";
    QTest::newRow("Ctrl+click adds") << QStringList{"click 1", "ctrl 3"} << QList<int>{2, 4} << "2 selected";
    // Row numbers are one below the ids: the clicks give 2, then 2 and 4, then 2, 4 and 5, and the
    // last Ctrl+click takes 2 out again.
    QTest::newRow("Ctrl+click drops") << QStringList{"click 1", "ctrl 3", "ctrl 4", "ctrl 1"} << QList<int>{4, 5}
                                      << "2 selected";
    QTest::newRow("Shift+click spans") << QStringList{"click 1", "shift 4"} << QList<int>{2, 3, 4, 5} << "4 selected";
    QTest::newRow("Shift+Down spans") << QStringList{"click 0", "shift+down", "shift+down"} << QList<int>{1, 2, 3}
                                      << "3 selected";
    QTest::newRow("Ctrl+A takes all") << QStringList{"click 0", "ctrl+a"} << range(1, 6) << "6 selected";
    // Ctrl+Down moves the current row without selecting. Two presses go from row 0 to row 2, where
    // Space adds id 3 to id 1 and leaves id 2 out.
    QTest::newRow("Space adds the current row")
        << QStringList{"click 0", "ctrl+down", "ctrl+down", "space"} << QList<int>{1, 3} << "2 selected";
    // Shift+Down selects ids 1 and 2 and leaves the current row on 2, so Space drops 2. One is
    // left, and the bar hides.
    QTest::newRow("Space drops it again") << QStringList{"click 0", "shift+down", "space"} << QList<int>{1} << "";
    QTest::newRow("Escape clears") << QStringList{"ctrl+a", "escape"} << QList<int>{} << "";
    QTest::newRow("Clear clears") << QStringList{"ctrl+a", "clear"} << QList<int>{} << "";
}

void TestBulkDecisions::selectionGestures()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, selected);
    QFETCH(QString, bar);

    DashboardFixture f;
    QVERIFY(openListing(f, 6));
    QListView* list = approvalsList(f);
    for (const QString& step : steps) {
        // A mouse step has its row after a space, as in "shift 4". "shift+down" has no space, so
        // its first part is the whole step and does not match "shift".
        const QStringList parts = step.split(u' ');
        if (parts[0] == u"click")
            clickRow(f, parts[1].toInt());
        else if (parts[0] == u"ctrl")
            clickRow(f, parts[1].toInt(), Qt::ControlModifier);
        else if (parts[0] == u"shift")
            clickRow(f, parts[1].toInt(), Qt::ShiftModifier);
        else if (step == u"shift+down")
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        else if (step == u"ctrl+down")
            QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        else if (step == u"ctrl+a")
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        else if (step == u"space")
            QTest::keyClick(list, Qt::Key_Space);
        else if (step == u"escape")
            QTest::keyClick(list, Qt::Key_Escape);
        else if (step == u"clear")
            f.button(QStringLiteral("approvalsBulkClear"))->click();
    }
    QCOMPARE(selectedIds(f), selected);
    QCOMPARE(bulkBar(f)->isVisible(), !bar.isEmpty());
    // With the bar hidden there is no text or button to compare.
    if (bar.isEmpty())
        return;
    QCOMPARE(barText(f)->text(), bar);
    const QString count = QString::number(selected.size());
    QCOMPARE(f.button(QStringLiteral("approveSelectedButton"))->text(), "Approve " + count);
    QCOMPARE(f.button(QStringLiteral("denySelectedButton"))->text(), "Deny " + count);
    for (const char* name : {"approveSelectedButton", "denySelectedButton", "approvalsBulkClear"}) {
        QAbstractButton* button = f.button(QString::fromLatin1(name));
        QVERIFY2(!button->text().isEmpty() && button->focusPolicy() & Qt::TabFocus, name);
    }
    // With several selected, the row keys act on nobody: the bar is the place for them all.
    QTest::keyClick(list, Qt::Key_Return);
    // Gives a request sent by mistake the time to reach the hub; checked at once, the empty list
    // would prove little.
    QTest::qWait(100);
    QCOMPARE(postedIds(f, QStringLiteral("/api/auth/approve/")), QList<int>());
}

void TestBulkDecisions::runs_data()
{
    QTest::addColumn<int>("count"); // sign-ups listed, all selected
    QTest::addColumn<QString>("operation"); // "approve" or "deny"
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QString>("afterThree"); // what happens once three are answered
    QTest::addColumn<QList<int>>("sent"); // ids, in the order the hub saw them
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QList<int>>("left"); // still selected after the run
    QTest::addColumn<int>("loads"); // started by the run and what came during it

    // 409 and 404 are the hub's answers about a single sign-up; they count as failures but let the
    // run go on.
    const FakeHub::Reply notPending{409, R"({"error":"User 3 is not pending"})"};
    const FakeHub::Reply gone{404, R"({"error":"No user with id 7"})"};
    // The connection is cut in the middle of the body, so this is a transport failure and not an
    // answer from the hub, even though the body speaks of success.
    FakeHub::Reply broken;
    broken.abortMidBody = true;
    broken.body = R"({"success":true,"padding":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})";

    QTest::newRow("all succeed") << 10 << "approve" << Replies{} << "" << range(1, 10) << "10 approved" << false
                                 << QList<int>{} << 1;
    QTest::newRow("deny: all succeed") << 10 << "deny" << Replies{} << "" << range(1, 10) << "10 denied" << false
                                       << QList<int>{} << 1;
    // The notice quotes one message, that of the first failure: sign-up 3's, not 7's. The two that
    // failed stay selected.
    QTest::newRow("some fail with the hub's message")
        << 10 << "approve" << Replies{{3, notPending}, {7, gone}} << "" << range(1, 10)
        << "8 approved, 2 failed: User 3 is not pending" << true << QList<int>{3, 7} << 1;
    // Four requests are out at a time. When 5 fails, 1 to 4 are done and 6 to 8 are in flight;
    // those three still succeed, which makes 7 approved. 9 and 10 are never sent, and they stay
    // selected together with 5.
    QTest::newRow("a transport failure half-way: what was sent ends, nothing more goes")
        << 10 << "approve" << Replies{{5, broken}} << "" << range(1, 8)
        << "7 approved, 1 failed, 2 not sent: The remote host closed the connection" << true << QList<int>{5, 9, 10}
        << 1;
    // After three answers, 4 to 7 are in flight and are allowed to finish, so 7 are approved and 8
    // to 10 stay selected. Being stopped does not make the notice an error.
    QTest::newRow("Stop after three: the four in flight end")
        << 10 << "approve" << Replies{} << "stop" << range(1, 7) << "7 approved, 3 not sent" << false
        << QList<int>{8, 9, 10} << 1;
    // Two loads: one for the event and one at the end of the run.
    QTest::newRow("a live event reloads mid-run")
        << 10 << "approve" << Replies{} << "event" << range(1, 10) << "10 approved" << false << QList<int>{} << 2;
    // No sign-up was decided, so there is nothing new to fetch.
    QTest::newRow("none succeeds: no load")
        << 3 << "approve" << Replies{{1, notPending}, {2, notPending}, {3, notPending}} << "" << range(1, 3)
        << "0 approved, 3 failed: User 3 is not pending" << true << QList<int>{1, 2, 3} << 0;
    // Without the shell, which would end the dashboard at once (test_admin_shell).
    const FakeHub::Reply refused{401, R"({"error":"Session expired or invalid: sign in again"})"};
    // 1 to 3 are approved before 4 is refused. 5 to 7 are already in flight and are refused too,
    // which makes 4 failures, and 8 to 10 are not sent. No load follows, although three were
    // approved.
    QTest::newRow("a refused session ends the run")
        << 10 << "approve"
        << Replies{{4, refused}, {5, refused}, {6, refused}, {7, refused}, {8, refused}, {9, refused}, {10, refused}}
        << "" << range(1, 7) << "3 approved, 4 failed, 3 not sent: Session expired or invalid: sign in again" << true
        << QList<int>{4, 5, 6, 7, 8, 9, 10} << 0;
    // With two sign-ups the run never reaches its limit of four at a time.
    QTest::newRow("fewer than four") << 2 << "deny" << Replies{} << "" << range(1, 2) << "2 denied" << false
                                     << QList<int>{} << 1;
}

void TestBulkDecisions::runs()
{
    QFETCH(int, count);
    QFETCH(QString, operation);
    QFETCH(Replies, replies);
    QFETCH(QString, afterThree);
    QFETCH(QList<int>, sent);
    QFETCH(QString, notice);
    QFETCH(bool, isError);
    QFETCH(QList<int>, left);
    QFETCH(int, loads);

    DashboardFixture f;
    QVERIFY(openWithAllSelected(f, count));
    const QString prefix = QStringLiteral("/api/auth/%1/").arg(operation);
    // Prepared before the press, so that no reply can slip through unheld. An id that is not in
    // the map gets a default Reply, which counts as a success.
    for (int id = 1; id <= count; ++id) {
        f.hub().setReply(prefix + QString::number(id), replies.value(id, FakeHub::Reply{}));
        f.hub().hold(prefix + QString::number(id));
    }
    // Taken after the dashboard has opened, so its first load is not counted.
    const int loadsBefore = f.loadsStarted();
    const QString verb = operation == u"approve" ? QStringLiteral("Approving") : QStringLiteral("Denying");
    // Queued ahead of the click, because Deny opens a confirmation and sends nothing until that is
    // answered. Approve asks nothing.
    if (operation == u"deny")
        ConfirmDialog::answerNextWith(Answer::Confirm);
    f.clickAt(f.button(operation + QStringLiteral("SelectedButton")));

    // The requests are answered one at a time, oldest first: the run keeps at most four waiting.
    QTRY_COMPARE(f.hub().held().size(), qMin(count, 4));
    // `answered` counts released replies, failed ones included, and is the number the bar must
    // show. `most` keeps the highest number of requests seen waiting at once.
    int answered = 0;
    qsizetype most = 0;
    // One reply is released per turn. With ten sign-ups, four are held at first and each release
    // brings the next until all are sent; then the held list shrinks to nothing and the loop ends.
    // After a stop or a transport failure no new ones come, and it ends sooner.
    for (;;) {
        // Waiting also for the notice lets the loop notice the end of the run, when no further
        // request will come. A run that hangs fails here instead of looping for ever.
        QVERIFY(QTest::qWaitFor([&] { return !f.hub().held().isEmpty() || runNoticeShown(f); }));
        // Whatever the console sends on this answer has come.
        QTest::qWait(50);
        most = std::max(most, f.hub().held().size());
        if (f.hub().held().isEmpty())
            break;
        // After three answers out of ten this is "Approving 3 of 10…". The total does not change
        // after Stop either, although not all of them will be sent.
        QCOMPARE(barText(f)->text(), QStringLiteral("%1 %2 of %3…").arg(verb).arg(answered).arg(count));
        if (answered == 3 && afterThree == u"stop") {
            QCOMPARE(f.hub().held().size(), 4);
            f.clickAt(f.button(QStringLiteral("approvalsBulkStop")));
        } else if (answered == 3 && afterThree == u"event") {
            // The hub lists only those not yet decided; the rest stay selected.
            servePending(f, range(4, count));
            f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
            // Waits until the reload has reached the screen before looking at the selection. With
            // ten sign-ups seven are left, 4 to 10, and the run goes on over the reload.
            QTRY_COMPARE(f.state().pendingUsers.size(), count - 3);
            QCOMPARE(selectedIds(f), range(4, count));
        }
        f.hub().releaseAt(0);
        ++answered;
    }
    QVERIFY2(most <= 4, qPrintable(QString::number(most)));
    // Compared in order, so this checks that the ids go out from the lowest up as well as which
    // ones go.
    QCOMPARE(postedIds(f, prefix), sent);
    QTRY_COMPARE(f.notices.size(), 1);
    QCOMPARE(f.notices.first().message, notice);
    QCOMPARE(f.notices.first().isError, isError);
    QTRY_COMPARE(f.loadsStarted() - loadsBefore, loads);
    QTRY_VERIFY(!f.state().isLoading);
    // The check above passes as soon as the number is reached. After this pause the count is
    // compared again, which would show a load or a notice too many.
    QTest::qWait(200);
    QCOMPARE(f.loadsStarted() - loadsBefore, loads);
    QCOMPARE(f.notices.size(), 1);
    // The hub still lists every one here (the fake does not forget): the selection left is the run's.
    QCOMPARE(selectedIds(f), left);
    QCOMPARE(bulkBar(f)->isVisible(), left.size() >= 2);
}

void TestBulkDecisions::denyAsksFirst_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sent");

    // The dialog names at most five sign-ups. Seven selected give these five lines and a line with
    // "…", while exactly five give no such line.
    const QString five = QStringLiteral("Person 1 (@person1)\nPerson 2 (@person2)\nPerson 3 (@person3)\n"
                                        "Person 4 (@person4)\nPerson 5 (@person5)");
    QTest::newRow("Cancel") << 7 << Answer::Cancel << five + "\n…" << 0;
    QTest::newRow("dismissed") << 2 << Answer::Dismiss << "Person 1 (@person1)\nPerson 2 (@person2)" << 0;
    QTest::newRow("confirmed") << 5 << Answer::Confirm << five << 5;
}

void TestBulkDecisions::denyAsksFirst()
{
    QFETCH(int, count);
    QFETCH(Answer, answer);
    QFETCH(QString, text);
    QFETCH(int, sent);

    DashboardFixture f;
    QVERIFY(openWithAllSelected(f, count));
    for (int id = 1; id <= count; ++id)
        f.hub().setReply(QStringLiteral("/api/auth/deny/%1").arg(id), {});
    f.clickAt(f.button(QStringLiteral("denySelectedButton")));
    ConfirmDialog* dialog = nullptr;
    // The dialog is looked up again on each try, since it may not exist yet right after the click.
    // The assignment inside the condition leaves the pointer set for the checks below.
    QTRY_VERIFY((dialog = f.screen->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
             QStringLiteral("Deny %1 sign-ups?").arg(count));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmText"))->text(), text);
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(),
             QStringLiteral("Deny %1").arg(count));
    // Cancel has the keyboard when the dialog opens, not the button that denies.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    // Nothing goes before the answer.
    QCOMPARE(postedIds(f, QStringLiteral("/api/auth/deny/")), QList<int>());
    switch (answer) {
    case Answer::Confirm: dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); break;
    case Answer::Cancel: dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); break;
    case Answer::Dismiss: QTest::keyClick(dialog, Qt::Key_Escape); break;
    }
    if (sent > 0)
        QTRY_COMPARE(f.notices, (QList<DashboardFixture::Notice>{{QStringLiteral("%1 denied").arg(sent), false}}));
    else
        QTest::qWait(200);
    // When the answer was no, `sent` is 0 and range(1, 0) is empty, so no post may have gone out.
    // The next check expects the selection to be untouched in that case and empty after a
    // confirmed run.
    QCOMPARE(postedIds(f, QStringLiteral("/api/auth/deny/")), range(1, sent));
    QTRY_COMPARE(selectedIds(f).size(), sent > 0 ? 0 : count);
}

void TestBulkDecisions::aPressRightAfterTheSelectionChangedIsIgnored()
{
    DashboardFixture f;
    QVERIFY(openListing(f, 6));
    QListView* list = approvalsList(f);
    // Pressed straight after this, without the pause that openWithAllSelected() makes, so the
    // selection is still too new for the bar.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QAbstractButton* approve = f.button(QStringLiteral("approveSelectedButton"));
    f.clickAt(approve);
    QTest::qWait(100);
    QCOMPARE(postedIds(f, QStringLiteral("/api/auth/approve/")), QList<int>());
    // The reason for the ignored press is given twice: in the button's description for assistive
    // tools and in the bar for the eye.
    QCOMPARE(approve->accessibleDescription(), QStringLiteral("The list changed; press again"));
    QCOMPARE(barText(f)->text(), QStringLiteral("The list changed; press again"));

    // A reload that keeps the same selection does not count as a change.
    QTest::qWait(400);
    f.button(QStringLiteral("refreshButton"))->click();
    // The first load opened the dashboard; the second is this refresh.
    QTRY_COMPARE(f.loadsStarted(), 2);
    QTRY_VERIFY(!f.state().isLoading);
    // No pause before this press: if the reload had counted as a change of the selection, the
    // press would be ignored like the first. The note about it must also be gone afterwards.
    f.clickAt(approve);
    QTRY_COMPARE(postedIds(f, QStringLiteral("/api/auth/approve/")), range(1, 6));
    QCOMPARE(approve->accessibleDescription(), QString());
}

void TestBulkDecisions::theSelectionFollowsTheRecordsAcrossReloads()
{
    DashboardFixture f;
    QVERIFY(openListing(f, 6));
    // Rows 1, 3 and 4 hold ids 2, 4 and 5.
    clickRow(f, 1);
    clickRow(f, 3, Qt::ControlModifier);
    clickRow(f, 4, Qt::ControlModifier);
    QCOMPARE(selectedIds(f), (QList<int>{2, 4, 5}));
    // Sign-up 4 has gone and two came before the rest: 2 and 5 stay selected, in their new rows.
    servePending(f, QList<int>{7, 8, 1, 2, 3, 5, 6});
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(f.state().pendingUsers.size(), 7);
    QTRY_VERIFY(!f.state().isLoading);
    // Sign-up 2 has moved from row 1 to row 3, and 5 from row 4 to row 5. A selection tied to rows
    // 1, 3 and 4 would now be 8, 2 and 3.
    QCOMPARE(selectedIds(f), (QList<int>{2, 5}));
    QCOMPARE(barText(f)->text(), QStringLiteral("2 selected"));
}

void TestBulkDecisions::loadsDuringARunStartASecondApart()
{
    DashboardFixture f;
    QVERIFY(openWithAllSelected(f, 6));
    // The held replies keep the run going for as long as the test needs; the first four requests
    // wait at the hub while the events come in.
    for (int id = 1; id <= 6; ++id) {
        f.hub().setReply(QStringLiteral("/api/auth/approve/%1").arg(id), FakeHub::Reply{});
        f.hub().hold(QStringLiteral("/api/auth/approve/%1").arg(id));
    }
    f.clickAt(f.button(QStringLiteral("approveSelectedButton")));
    QTRY_COMPARE(f.hub().held().size(), 4);
    const int before = f.loadsStarted();
    QElapsedTimer sinceFirst;
    f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
    QTRY_COMPARE(f.loadsStarted(), before + 1);
    // Started once the first load has been seen, so the time measured can come out a little
    // shorter than the real gap. The check below allows 100 ms for that.
    sinceFirst.start();
    QTRY_VERIFY(!f.state().isLoading);
    // The next event's load waits for the second to pass, however many events come.
    for (int n = 0; n < 5; ++n)
        f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
    // Half the gap: the five events have arrived, but their load must not have started.
    QTest::qWait(500);
    QCOMPARE(f.loadsStarted(), before + 1);
    QTRY_COMPARE(f.loadsStarted(), before + 2);
    // A second apart, less what the two polls that saw the loads start may lag.
    QVERIFY2(sinceFirst.elapsed() >= 1000 - 100, qPrintable(QString::number(sinceFirst.elapsed())));
    // Time for a further load to show itself: five events must share one, not start one each.
    QTest::qWait(300);
    QCOMPARE(f.loadsStarted(), before + 2);
    // The run's own load at its end waits for no gap.
    f.hub().release();
    QTRY_COMPARE(f.notices.size(), 1);
    // The third load comes from the end of the run, on top of the two that the events caused.
    QTRY_COMPARE(f.loadsStarted(), before + 3);
}

void TestBulkDecisions::eventsDuringARunLoadOneAtATime()
{
    DashboardFixture f;
    QVERIFY(openWithAllSelected(f, 6));
    for (int id = 1; id <= 6; ++id)
        f.hub().hold(QStringLiteral("/api/auth/approve/%1").arg(id));
    f.clickAt(f.button(QStringLiteral("approveSelectedButton")));
    QTRY_COMPARE(f.hub().held().size(), 4);
    // Each decision brings an event; the loads they start wait for one another. (Past
    // the second after the load that opened the dashboard, the first starts at once.)
    QTest::qWait(1000);
    // A load cannot finish while its health request is held. The four posts take places 0 to 3 in
    // the held list, so this request comes at 4, which is the one released below.
    f.hub().hold(dashboard_load::health);
    const int before = f.loadsStarted();
    for (int n = 0; n < 5; ++n)
        f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
    QTRY_COMPARE(f.loadsStarted(), before + 1);
    // The other four events must not start a second load beside the one that is still open.
    QTest::qWait(300);
    QCOMPARE(f.loadsStarted(), before + 1);
    // The one that ends starts the one held back, and no more.
    f.hub().releaseAt(4);
    QTRY_COMPARE(f.loadsStarted(), before + 2);
    // The events held back are worth a single load together, so the count must stay at two more
    // than before.
    QTest::qWait(300);
    QCOMPARE(f.loadsStarted(), before + 2);
    // Lets the held requests go, so that the run can finish before the fixture is torn down.
    f.hub().release();
    QTRY_COMPARE(f.notices.size(), 1);
}

void TestBulkDecisions::theKeyboardStaysInTheBarThroughARun()
{
    // Started from the keyboard, the run's Stop takes the keys the pressed button had,
    // keeps them through the reloads its own events bring, and gives them to the list.
    DashboardFixture f;
    QVERIFY(openWithAllSelected(f, 6));
    for (int id = 1; id <= 6; ++id) {
        f.hub().setReply(QStringLiteral("/api/auth/approve/%1").arg(id), FakeHub::Reply{});
        f.hub().hold(QStringLiteral("/api/auth/approve/%1").arg(id));
    }
    QAbstractButton* approve = f.button(QStringLiteral("approveSelectedButton"));
    // The focus must really be on the button, as the test is about where it goes when the press
    // makes way for the run's Stop.
    approve->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(approve->hasFocus());
    QTest::keyClick(approve, Qt::Key_Space);
    QTRY_COMPARE(f.hub().held().size(), 4);
    QAbstractButton* stop = f.button(QStringLiteral("approvalsBulkStop"));
    QTRY_COMPARE(QApplication::focusWidget(), stop);
    const int loadsBefore = f.loadsStarted();
    f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
    QTRY_COMPARE(f.loadsStarted(), loadsBefore + 1);
    QTRY_VERIFY(!f.state().isLoading);
    // A reload in the middle of the run must not take the focus from Stop.
    QCOMPARE(QApplication::focusWidget(), stop);
    // The run ends while the next event's load is out: the list is under its placeholder.
    f.hub().hold(dashboard_load::health);
    f.hub().sendToAll(QStringLiteral(R"({"type":"user_approved"})"));
    QTRY_VERIFY(f.state().isLoading);
    // The held list now mixes decisions with the load's health request, so the place of a post is
    // not fixed. This finds the first one, or gives -1 when none is waiting.
    const auto heldPost = [&f] {
        const QList<FakeHub::Request> held = f.hub().held();
        for (qsizetype n = 0; n < held.size(); ++n)
            if (held[n].method == "POST")
                return n;
        return qsizetype(-1);
    };
    for (int n = 0; n < 6; ++n) {
        // Looked up anew for each of the six: a release shifts the places, and sign-ups 5 and 6
        // are posted only after earlier ones have been answered.
        QTRY_VERIFY(heldPost() >= 0);
        f.hub().releaseAt(heldPost());
    }
    // The run has ended here while the load is still held, which is the moment when the list
    // cannot take the focus yet.
    QTRY_COMPARE(f.notices.size(), 1);
    // The hub forgets those it approved, as the real one does.
    servePending(f, {7});
    f.hub().release();
    QTRY_VERIFY(!f.state().isLoading);
    // All done, the bar goes: the keys go back to the list, not out of the window.
    QTRY_VERIFY(!bulkBar(f)->isVisible());
    // One sign-up is listed and none is selected, so the Stop button that had the focus is hidden
    // together with the bar.
    QTRY_COMPARE(QApplication::focusWidget(), approvalsList(f));
}

void TestBulkDecisions::theKeyboardGoesOnAfterTheDecidedRows()
{
    // Sign-ups 3 to 6 selected with a click and a Shift+click, the keyboard on 6.
    DashboardFixture f;
    QVERIFY(openListing(f, 12));
    // Row 2 is sign-up 3 and row 5 is sign-up 6; the Shift+click selects what lies between them
    // and makes 6 the current one.
    clickRow(f, 2);
    clickRow(f, 5, Qt::ShiftModifier);
    QCOMPARE(selectedIds(f), range(3, 6));
    QListView* list = approvalsList(f);
    QCOMPARE(list->currentIndex().data(RecordListModel::KeyRole).toInt(), 6);
    // openListing() does not wait for the selection to settle, so the pause before the press is
    // made here.
    QTest::qWait(450);
    QList<int> left = range(1, 12);
    // Indexes 2 to 5 are the ids 3 to 6. That leaves 1, 2 and 7 to 12, the eight rows expected
    // below. It is served before the press, so that the load at the end of the run already lists
    // only these.
    left.erase(left.begin() + 2, left.begin() + 6);
    servePending(f, left);
    for (int id = 3; id <= 6; ++id)
        f.hub().setReply(QStringLiteral("/api/auth/approve/%1").arg(id), FakeHub::Reply{});
    // click() presses the button without moving the keyboard focus, so it stays in the list as for
    // someone working there.
    f.button(QStringLiteral("approveSelectedButton"))->click();
    QTRY_VERIFY(runNoticeShown(f));
    QTRY_COMPARE(list->model()->rowCount(), 8);
    QTRY_VERIFY(!f.state().isLoading);

    // Where the decided rows were: on the next one undecided, selecting nobody.
    QCOMPARE(list->currentIndex().data(RecordListModel::KeyRole).toInt(), 7);
    // Being the current row is not the same as being selected: the next decision key must not find
    // a leftover selection.
    QVERIFY(selectedIds(f).isEmpty());
}

void TestBulkDecisions::approveManyOnTheStandInHub()
{
    StandInHub hub;
    QVERIFY2(hub.start(), qPrintable(hub.error()));
    ApiService api(hub.baseUrl());
    QVERIFY(StandInHub::signInAdmin(api));
    // Registering takes an invite code, which comes from the hub's own settings.
    const QString invite = StandInHub::settings().value(QStringLiteral("inviteCode")).toString();
    for (int n = 1; n <= 6; ++n) {
        // Each sign-up goes through a service of its own that was given no token, so it registers
        // like a newcomer and not as the signed-in admin.
        const Outcome<QJsonObject> signUp = runToEnd(
            ApiService(hub.baseUrl())
                .post(QStringLiteral("/api/auth/register"), QJsonObject{{"username", QStringLiteral("walk%1").arg(n)},
                                                                        {"password", "walk-pass"},
                                                                        {"displayName", "Walk In"},
                                                                        {"inviteCode", invite}}));
        QVERIFY(signUp.value);
    }
    DashboardScreen dashboard(api, DashboardFixture::fastTimings());
    QList<QString> notices;
    connect(dashboard.findChild<Toast*>(QStringLiteral("toast")), &Toast::shown, &dashboard,
            [&](const QString& message) { notices << message; });
    dashboard.resize(1280, 720);
    dashboard.show();
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard.state().isLoading, 10000);
    const qsizetype waiting = dashboard.state().pendingUsers.size();
    // Six were registered above, so at least one more was already waiting at the hub. The exact
    // number is read from the dashboard and used from here on.
    QVERIFY(waiting >= 7);
    auto* list = dashboard.findChild<QListView*>(QStringLiteral("approvalsList"));
    // The rows must have reached the list before Ctrl+A, or the selection would be short of some.
    QTRY_COMPARE(list->model()->rowCount(), waiting);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(450);
    dashboard.findChild<QAbstractButton*>(QStringLiteral("approveSelectedButton"))->click();
    // The whole list is compared, so the run must give this one notice and no other.
    QTRY_COMPARE_WITH_TIMEOUT(notices, QList<QString>{QStringLiteral("%1 approved").arg(waiting)}, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.state().pendingUsers.isEmpty(), 10000);
    // Asks the hub directly, since an empty list on the screen alone would not prove that the
    // decisions were kept there.
    const Outcome<QJsonObject> pending = runToEnd(api.get(QStringLiteral("/api/auth/pending")));
    QVERIFY(pending.value);
    QCOMPARE(pending.value->value(QStringLiteral("pending")).toArray().size(), 0);
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
}

QTEST_MAIN(TestBulkDecisions)
#include "test_bulk_decisions.moc"
