/*
 * Exercises the dashboard's five kinds of tab (approvals, users, files, locks, logs) through their
 * widgets, with JSON records as input and row texts, buttons, menus, accessibility names and
 * emitted action requests as output. A typical test builds a tab with shownTab(), reaches its rows
 * and buttons through listOf(), rowOf() and buttonNamed(), sends real events and reads what an
 * ActionSpy collected. Two waits shape the order of calls: a button press counts once its row has
 * kept its record for 400 ms, and a find is complete once its rows have been folded on a worker.
 * Tests share no state, because each builds its tabs as locals. The helpers stand in unnamed
 * namespaces ahead of the tests that use them.
 */
#include "fixtures/loop_watchdog.h"
#include "fixtures/records.h"
#include "fixtures/settled_rows.h"

#include "features/dashboard/tab_descriptions.h"
#include "ui/card_delegate.h"
#include "ui/find_bar.h"
#include "ui/palette.h"
#include "ui/record_filter_model.h"
#include "ui/record_list_model.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <limits>
#include <map>
#include <memory>

namespace {

// A tab of the given kind holding the records, shown in a window of its own.
std::unique_ptr<RecordTab> shownTab(const QString& kind, const QJsonArray& rows)
{
    // Function pointers rather than finished descriptions, so that one description is built per
    // call, the one asked for. A kind that is not a key makes at() throw std::out_of_range, which
    // ends the test at once instead of showing a wrong tab.
    const std::map<QString, TabDescription (*)()> descriptions{{QStringLiteral("approvals"), dashboard_tabs::approvals},
                                                               {QStringLiteral("users"), dashboard_tabs::users},
                                                               {QStringLiteral("files"), dashboard_tabs::files},
                                                               {QStringLiteral("locks"), dashboard_tabs::locks},
                                                               {QStringLiteral("logs"), dashboard_tabs::logs}};
    auto tab = std::make_unique<RecordTab>(descriptions.at(kind)());
    // The records go in before the window is shown, so the first layout and paint already have the
    // rows.
    setRecords(*tab, rows);
    tab->resize(800, 600);
    tab->show();
    // QVERIFY cannot be used here: on failure it does a plain return, which does not compile in a
    // function that returns a value. qFatal() ends the whole run instead, since no later check
    // could mean anything without a window.
    if (!QTest::qWaitForWindowExposed(tab.get()))
        qFatal("tab window not exposed");
    return tab;
}

// The requests of one of a tab's actions, each as (id, title), in order.
class ActionSpy : public QList<QVariantList> {
public:
    // Listens from construction on, so it has to be made before the event whose request is
    // expected and after those that should not count. Requests with another action number are
    // dropped, which is why tests on approvals keep one spy for Approve and one for Deny. Both
    // entries of a request are strings; tests that want a number convert with toLongLong().
    ActionSpy(RecordTab& tab, int action)
    {
        // _context is the receiver, so the connection ends when the spy does. The lambda holds
        // this, and without that tie a tab outliving its spy would append to a destroyed list.
        QObject::connect(&tab, &RecordTab::actionRequested, &_context,
                         [this, action](int requested, const QString& id, const QString& title) {
                             if (requested == action)
                                 append({id, title});
                         });
    }

private:
    // Being a QObject, it also keeps the spy from being copied or moved, which would leave the
    // captured this pointing at the old place. As a member it is destroyed before the QList base,
    // so the connection is gone while the list is still whole.
    QObject _context;
};

// Takes the first list view found among the tab's descendants and gives null when there is none;
// callers use the result unchecked, so it is meant for tabs built by shownTab().
QListView* listOf(QWidget& tab)
{
    return tab.findChild<QListView*>();
}

// The row counts in the model the view shows, which is the filtered one. While a find is on, row 1
// is the second row found and not the second record set: with "b" typed over Ann, Ben, Cleo, Bea
// it is Bea.
QModelIndex rowOf(QWidget& tab, int row)
{
    return listOf(tab)->model()->index(row, 0);
}

// findChildren() also returns hidden buttons, such as those kept for rows no longer there.
// isVisible() is true when the button and its ancestors up to the window are shown, so a button in
// a hidden part of the tab is left out too.
QList<QToolButton*> shownButtons(QWidget& tab)
{
    QList<QToolButton*> shown;
    for (QToolButton* button : tab.findChildren<QToolButton*>())
        if (button->isVisible())
            shown << button;
    return shown;
}

// Compares the whole name, so "Approve User 1" does not match the button of "User 10". Returns
// null when nothing fits; where buttons may still be on their way, callers repeat the call inside
// QTRY_VERIFY.
QToolButton* buttonNamed(QWidget& tab, const QString& accessibleName)
{
    for (QToolButton* button : shownButtons(tab))
        if (button->accessibleName() == accessibleName)
            return button;
    return nullptr;
}

// The names of the shown buttons found by walking the accessibility tree from root.
QStringList accessibleButtons(QAccessibleInterface* root)
{
    // Goes depth first, each child before its own children, so the names come in the order of the
    // tree. The order matters to the caller, which compares the list as a whole.
    QStringList names;
    for (int n = 0; n < root->childCount(); ++n) {
        QAccessibleInterface* child = root->child(n);
        // A button hidden on screen can still have a node in the tree, marked invisible, and must
        // not count as reachable.
        if (child->role() == QAccessible::Button && !child->state().invisible)
            names << child->text(QAccessible::Name);
        // Goes below each child whatever its role or state, because buttons can sit several levels
        // down inside plain containers.
        names << accessibleButtons(child);
    }
    return names;
}

// Null while no popup is open and also when the open popup is something other than a menu, so a
// test can poll it until the menu has come up.
QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The text is compared raw, with its mnemonic marks: an ampersand in a name has to be asked for as
// "&&". Gives null when no item has that text.
QAction* menuItem(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// `count` pending sign-ups "User 1" ... with ids 1 ...
QJsonArray manySignUps(int count)
{
    // The id is one more than the row: row 0 has id 1, and row 7000 has id 7001. The username
    // repeats the number without a space ("user7"), so a find can tell title from subtitle.
    QJsonArray rows;
    for (int n = 1; n <= count; ++n)
        rows.append(QJsonObject{{QStringLiteral("id"), n},
                                {QStringLiteral("display_name"), QStringLiteral("User %1").arg(n)},
                                {QStringLiteral("username"), QStringLiteral("user%1").arg(n)}});
    return rows;
}

// The titles of the rows the tab's list shows, in order.
QStringList shownTitles(QWidget& tab)
{
    // Reads the filtered model, so with a find on these are the titles found. They stay readable
    // while the list itself is hidden behind the empty text.
    QStringList titles;
    for (int row = 0; row < listOf(tab)->model()->rowCount(); ++row)
        titles << rowOf(tab, row).data().toString();
    return titles;
}

// The tab's window made active, so that its shortcuts answer.
bool activate(QWidget& tab)
{
    // Asking for activation is not enough: the window system answers later, and until then a
    // simulated shortcut or focus change can go nowhere. False when the window did not become
    // active in time.
    tab.activateWindow();
    return QTest::qWaitForWindowActive(&tab);
}

// Once the find has the rows' texts, read on a worker.
bool foldedIn(QWidget& tab)
{
    // A cast that fails means the view shows some other model, and the result is false at once
    // instead of after the wait. The wait keeps the event loop running for up to 10 seconds, which
    // the worker's result needs in order to arrive.
    auto* shown = qobject_cast<RecordFilterModel*>(listOf(tab)->model());
    return shown && QTest::qWaitFor([shown] { return !shown->isFolding(); }, 10000);
}

// Opens the tab's find bar with Ctrl+F and types text into its field; false when the
// focus went elsewhere or the find never ran.
bool findIn(RecordTab& tab, const QString& text)
{
    // Shortcuts answer in the active window, so a failure here is told apart early from a find
    // that did not work.
    if (!activate(tab))
        return false;
    // Sent to the tab and not to its list, so the helper works whatever has the focus, and also
    // when the bar is already open.
    QTest::keyClick(&tab, Qt::Key_F, Qt::ControlModifier);
    // The field is taken from the focus and not looked up, which checks on the way that Ctrl+F
    // moved the focus. It must also lie inside this tab, because a test may have other windows
    // with line edits.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field || !tab.isAncestorOf(field))
        return false;
    // The signal reports the bar's text. Once the last key is sent, the helper waits for it before
    // it looks at the folding.
    QSignalSpy found(tab.findChild<FindBar*>(), &FindBar::textChanged);
    // Key by key, as typed; a letter beyond ASCII has no key code of its own.
    for (QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, field,
                            letter.unicode() < 0x80 ? QTest::asciiToKey(letter.toLatin1()) : Qt::Key_unknown,
                            QString(letter), Qt::NoModifier);
    // QSignalSpy::wait() counts signals that arrive after it is called. It therefore relies on the
    // bar announcing its text with a delay; a signal sent during the typing would let this time
    // out. The folding is waited for second, because the rows are not yet final while it runs.
    return found.wait(1000) && foldedIn(tab);
}

} // namespace

// QtTest runs the private slots in the order declared here, and a slot named like another plus
// "_data" fills the table for it, so the two names must change together. The class has no fields:
// what a test needs is set up in its own body, and a test can be run alone.
class TestDashboardTabs : public QObject {
    Q_OBJECT
private slots:
    void formatSize_data();
    void formatSize();
    void logColour_data();
    void logColour();
    void logTime_data();
    void logTime();
    void rowTexts_data();
    void rowTexts();
    void lockedBadgeOnlyForTheNumberOne_data();
    void lockedBadgeOnlyForTheNumberOne();
    void administratorsAreNotListed();
    void emptyTextTakesThePlaceOfTheList_data();
    void emptyTextTakesThePlaceOfTheList();
    void rowsSpeakTheirTitleAndSubtitle();
    void buttonsSayWhichRowTheyActOn();
    void tabGoesFromTheListToTheCurrentRowsButtons();
    void approvalIds_data();
    void approvalIds();
    void userIds_data();
    void userIds();
    void deleteNamesTheUserAsTheRowShowsThem();
    void lockIds_data();
    void lockIds();
    void eachPressEmitsOnceAfterReloads();
    void aPressHeldThroughAReloadDoesNothing();
    void aPressRightAfterAReload_data();
    void aPressRightAfterAReload();
    void pressesActOnABusyListWhoseRowsStay();
    void aPressCountsOnce400msHavePassed();
    void keysActOnTheSelectedRow();
    void contextMenuOffersTheRowsActions();
    void menuItemsStayOneShortLine();
    void menuOfAReloadedRowDoesNothing();
    void aHugeListHasOnlyTheButtonsOnScreen();
    void reloadKeepsScrollAndSelection();
    void wheelOverAButtonScrollsTheList();
    void oddEntriesGiveRowsWithoutActions();
    void findNarrowsTheRows_data();
    void findNarrowsTheRows();
    void findKeysOpenTheBarAndEscapeClosesIt_data();
    void findKeysOpenTheBarAndEscapeClosesIt();
    void findCountsTheRowsShownOfTheList();
    void findHoldsThroughReloads();
    void findOverNamesOfManyMarksKeepsTheWindowRunning();
    void periodicFindKeepsTheWindowRunning();
    void aTabClosedWhileFoldingIsLeftAlone();
    void actionsActOnTheFoundRows();
    void aPressHeldThroughAFindDoesNothing();
    void noMatchesOnlyWhenTheListHasRows();
};

// Bytes are shown whole below 1024, larger counts with one decimal in KB, MB or GB, and GB is the
// last unit. The rows sit on both sides of each threshold. Negative counts stay in bytes however
// large they are.
void TestDashboardTabs::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("last byte count") << qint64(1023) << "1023 B";
    QTest::newRow("negative") << qint64(-5) << "-5 B";
    // The most negative value has no positive counterpart in 64 bits, so code that takes the
    // absolute value first would overflow on it.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-9223372036854775808 B";
    QTest::newRow("first KB") << qint64(1024) << "1.0 KB";
    QTest::newRow("one and a half KB") << qint64(1536) << "1.5 KB";
    // 1279 / 1024 is 1.249, just short of the half, and so stays 1.2.
    QTest::newRow("just under a half") << qint64(1279) << "1.2 KB";
    // 1280 / 1024 is exactly 1.25, which binary floating point holds without error, so the result
    // depends on the rounding rule alone. Rounding half to even would give 1.2 here and 2.2 for
    // the next row; the rule wanted is half up.
    QTest::newRow("exact half 1.25 KB rounds up") << qint64(1280) << "1.3 KB";
    QTest::newRow("exact half 2.25 KB rounds up") << qint64(2304) << "2.3 KB";
    // 1048575 is one byte below the MB threshold, so the unit is KB. 1048575 / 1024 is 1023.999,
    // which rounds to 1024.0 without the unit being chosen again.
    QTest::newRow("unit by threshold, not by rounding") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("first MB") << qint64(1048576) << "1.0 MB";
    QTest::newRow("exact half 1.25 MB rounds up") << qint64(1310720) << "1.3 MB";
    QTest::newRow("last MB") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("first GB") << qint64(1073741824) << "1.0 GB";
    QTest::newRow("exact half 1.25 GB rounds up") << qint64(1342177280) << "1.3 GB";
    QTest::newRow("five GB") << qint64(5) * 1073741824 << "5.0 GB";
    // (2^63 - 1) / 2^30 is a hair under 2^33 and rounds up to 8589934592.0.
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "8589934592.0 GB";
}

void TestDashboardTabs::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(dashboard_tabs::_formatSize(bytes), text);
}

// The colour follows from pieces of text inside event_type, matched with case: "error" and "fail"
// give red, "upload" and "approve" green, anything else grey. An event_type that is absent, null
// or not a string is grey too, even a list that holds "error".
void TestDashboardTabs::logColour_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QRgb>("colour");
    const QRgb red = palette::danger, green = palette::success, grey = 0xFFD1D5DB;
    QTest::newRow("error") << QByteArray(R"({"event_type": "server_error"})") << red;
    QTest::newRow("fail") << QByteArray(R"({"event_type": "login_failed"})") << red;
    // Holds both "upload" and "fail", so it fixes the order of the checks: red is decided first.
    // With the order turned round, a failed upload would be shown in green.
    QTest::newRow("fail before upload") << QByteArray(R"({"event_type": "upload_failed"})") << red;
    QTest::newRow("upload") << QByteArray(R"({"event_type": "file_upload"})") << green;
    QTest::newRow("approve") << QByteArray(R"({"event_type": "user_approved"})") << green;
    // Matching is by substring and not by word: "disapprove" contains "approve" and is therefore
    // green.
    QTest::newRow("within a word") << QByteArray(R"({"event_type": "disapprove"})") << green;
    QTest::newRow("capital Error") << QByteArray(R"({"event_type": "Error"})") << grey;
    QTest::newRow("capital Upload") << QByteArray(R"({"event_type": "Upload"})") << grey;
    QTest::newRow("other kind") << QByteArray(R"({"event_type": "file_locked"})") << grey;
    QTest::newRow("absent") << QByteArray(R"({"description": "x"})") << grey;
    QTest::newRow("null") << QByteArray(R"({"event_type": null})") << grey;
    QTest::newRow("not text") << QByteArray(R"({"event_type": ["error"]})") << grey;
}

void TestDashboardTabs::logColour()
{
    QFETCH(QByteArray, entry);
    QFETCH(QRgb, colour);
    const auto tab = shownTab(QStringLiteral("logs"), records("[" + entry + "]"));
    // fromRgba() keeps the alpha of the expected value, so a colour that differs just in its
    // transparency fails as well.
    QCOMPARE(rowOf(*tab, 0).data(Qt::ForegroundRole).value<QColor>(), QColor::fromRgba(colour));
}

// In a full timestamp the date takes ten characters and the separator one; the up to eight
// characters after them are shown in brackets, as written. The separator may be a space or a T. A
// text with nothing after the date is shown whole, and so are shorter ones.
void TestDashboardTabs::logTime_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("time");
    QTest::newRow("space between") << QByteArray(R"({"timestamp": "2025-03-14 10:20:33"})") << "[10:20:33]";
    QTest::newRow("T between") << QByteArray(R"({"timestamp": "2025-03-14T10:20:33Z"})") << "[10:20:33]";
    // The time is cut out and not converted: the +02:00 zone does not move the hour, and the
    // fraction falls away.
    QTest::newRow("fraction and zone") << QByteArray(R"({"timestamp": "2025-03-14T10:20:33.125+02:00"})")
                                       << "[10:20:33]";
    QTest::newRow("absent") << QByteArray(R"({"description": "x"})") << "[]";
    QTest::newRow("null") << QByteArray(R"({"timestamp": null})") << "[]";
    // Fewer than eight characters after the separator are shown as far as they go: "10:2".
    QTest::newRow("cut short") << QByteArray(R"({"timestamp": "2025-03-14 10:2"})") << "[10:2]";
    QTest::newRow("date only") << QByteArray(R"({"timestamp": "2025-03-14"})") << "[2025-03-14]";
    QTest::newRow("time only") << QByteArray(R"({"timestamp": "10:05"})") << "[10:05]";
    // A number is written out as its digits. It has ten characters, so like the bare date it is
    // shown whole and not read as a moment in time.
    QTest::newRow("a number") << QByteArray(R"({"timestamp": 1700000000})") << "[1700000000]";
}

void TestDashboardTabs::logTime()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, time);
    const auto tab = shownTab(QStringLiteral("logs"), records("[" + entry + "]"));
    QCOMPARE(rowOf(*tab, 0).data(Qt::DisplayRole).toString(), time);
}

// One record per row, with the title and subtitle expected of it. Fields that are absent and
// fields that are null should read alike, so several kinds have a row for each case.
void TestDashboardTabs::rowTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("sign-up")
        << "approvals"
        << QByteArray(
               R"({"id": 1, "display_name": "Maya Lind", "username": "maya", "created_at": "2025-01-02 03:04:05"})")
        << "Maya Lind"
        << "@maya • 2025-01-02 03:04:05";
    // The separator stays when the date after it is empty, which is why the expected text ends in
    // a bullet and a space.
    QTest::newRow("sign-up without created_at")
        << "approvals" << QByteArray(R"({"id": 1, "display_name": "Maya Lind", "username": "maya"})") << "Maya Lind"
        << "@maya • ";
    QTest::newRow("sign-up with created_at null")
        << "approvals" << QByteArray(R"({"display_name": "Maya Lind", "username": "maya", "created_at": null})")
        << "Maya Lind"
        << "@maya • ";
    QTest::newRow("sign-up without display_name") << "approvals" << QByteArray(R"({"username": "maya"})") << "maya"
                                                  << "@maya • ";
    // A display name of blanks counts as no name at all, and the username takes its place in the
    // title.
    QTest::newRow("sign-up with a blank display_name")
        << "approvals" << QByteArray(R"({"display_name": "  ", "username": "maya"})") << "maya"
        << "@maya • ";
    // Without a username the "@" and the separator go as well, so the subtitle is the date alone
    // and not "@ • 2025-01-02".
    QTest::newRow("sign-up without any name")
        << "approvals" << QByteArray(R"({"created_at": "2025-01-02"})") << "Unnamed"
        << "2025-01-02";
    // The username "%1" is there for texts put together with QString::arg(): a second arg() on the
    // result would take it for a place marker and replace it.
    QTest::newRow("markup stays text") << "approvals" << QByteArray(R"({"display_name": "<b>x</b>", "username": "%1"})")
                                       << "<b>x</b>"
                                       << "@%1 • ";
    // A row shows at most 1000 characters and never half of one.
    QTest::newRow("long name cut before a character outside the basic plane")
        << "approvals" << QByteArray(R"({"display_name": ")" + QByteArray(999, 'a') + R"(🙂🙂"})")
        << QString(999, u'a') + u'…' << "";
    QTest::newRow("user") << "users" << QByteArray(R"({"display_name": "Jonas", "username": "jonas", "file_count": 7})")
                          << "Jonas"
                          << "@jonas • 7 files";
    QTest::newRow("user without file_count")
        << "users" << QByteArray(R"({"display_name": "Jonas", "username": "jonas"})") << "Jonas"
        << "@jonas • 0 files";
    QTest::newRow("user with file_count null")
        << "users" << QByteArray(R"({"display_name": "Jonas", "username": "jonas", "file_count": null})") << "Jonas"
        << "@jonas • 0 files";
    QTest::newRow("file") << "files"
                          << QByteArray(R"({"filename": "report.docx", "owner_name": "Maya", "file_size": 1536})")
                          << "report.docx"
                          << "Maya • 1.5 KB";
    QTest::newRow("file without owner and size")
        << "files" << QByteArray(R"({"filename": "report.docx"})") << "report.docx"
        << "Unknown • 0 B";
    QTest::newRow("file with nulls") << "files"
                                     << QByteArray(R"({"filename": "a", "owner_name": null, "file_size": null})") << "a"
                                     << "Unknown • 0 B";
    QTest::newRow("file size with a fraction")
        << "files" << QByteArray(R"({"filename": "a", "owner_name": "M", "file_size": 1536.9})") << "a"
        << "M • 1.5 KB";
    // A size given as text is not parsed, even if it holds digits. It reads "unknown size", while
    // an absent or null size reads "0 B".
    QTest::newRow("file size as text") << "files"
                                       << QByteArray(R"({"filename": "a", "owner_name": "M", "file_size": "1536"})")
                                       << "a"
                                       << "M • unknown size";
    // 1e30 does not fit in 64 bits, and converting such a double to an integer is undefined in
    // C++. The expected text is that of the largest 64-bit count, so the value has to be capped
    // before it is converted.
    QTest::newRow("file size beyond 64 bits")
        << "files" << QByteArray(R"({"filename": "a", "owner_name": "M", "file_size": 1e30})") << "a"
        << "M • 8589934592.0 GB";
    QTest::newRow("file without filename") << "files" << QByteArray(R"({"owner_name": "M"})") << "Unnamed file"
                                           << "M • 0 B";
    QTest::newRow("lock")
        << "locks"
        << QByteArray(R"({"file_id": 3, "filename": "report.docx", "locked_by_name": "Priya", "duration_minutes": 47})")
        << "report.docx"
        << "Edited by Priya • 47m ago";
    QTest::newRow("lock without duration")
        << "locks" << QByteArray(R"({"file_id": 3, "filename": "r", "locked_by_name": "Priya"})") << "r"
        << "Edited by Priya • 0m ago";
    QTest::newRow("lock without holder") << "locks"
                                         << QByteArray(R"({"file_id": 3, "filename": "r", "duration_minutes": 5})")
                                         << "r"
                                         << "Edited by Unknown • 5m ago";
    QTest::newRow("log entry") << "logs"
                               << QByteArray(R"({"timestamp": "2025-01-02 03:04:05", "description": "Hub started"})")
                               << "[03:04:05]"
                               << "Hub started";
    QTest::newRow("log entry without description")
        << "logs" << QByteArray(R"({"timestamp": "2025-01-02 03:04:05"})") << "[03:04:05]"
        << "";
}

// The record is wrapped in brackets to make a list of one, and both texts are read back through
// the model's roles, the same place a view gets them from.
void TestDashboardTabs::rowTexts()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, record);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    const auto tab = shownTab(kind, records("[" + record + "]"));
    const QModelIndex row = rowOf(*tab, 0);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), title);
    QCOMPARE(row.data(RecordListModel::SubtitleRole).toString(), subtitle);
}

// The badge needs the JSON number 1. JSON does not tell 1 from 1.0, so both count, but true and
// "1" do not. A conversion through QVariant would turn both of those into 1 and show the badge
// wrongly.
void TestDashboardTabs::lockedBadgeOnlyForTheNumberOne_data()
{
    QTest::addColumn<QByteArray>("isLocked");
    QTest::addColumn<QString>("badge");
    QTest::newRow("1") << QByteArray("1") << "Locked";
    QTest::newRow("1.0") << QByteArray("1.0") << "Locked";
    QTest::newRow("0") << QByteArray("0") << "";
    QTest::newRow("true") << QByteArray("true") << "";
    QTest::newRow("text 1") << QByteArray(R"("1")") << "";
    QTest::newRow("2") << QByteArray("2") << "";
    QTest::newRow("null") << QByteArray("null") << "";
}

void TestDashboardTabs::lockedBadgeOnlyForTheNumberOne()
{
    QFETCH(QByteArray, isLocked);
    QFETCH(QString, badge);
    // The value is spliced into the JSON as raw text, so 1, true and "1" reach the tab as three
    // different JSON types.
    const auto tab =
        shownTab(QStringLiteral("files"), records(R"([{"filename": "a", "is_locked": )" + isLocked + "}]"));
    QCOMPARE(rowOf(*tab, 0).data(RecordListModel::BadgeRole).toString(), badge);
}

// A user is left out when role is exactly "admin". No role, null and "Admin" with a capital are
// all listed, so of the six records here four remain, in their order.
void TestDashboardTabs::administratorsAreNotListed()
{
    const auto tab = shownTab(QStringLiteral("users"), records(R"([
        {"id": 1, "display_name": "Root", "role": "admin"},
        {"id": 2, "display_name": "Ann", "role": "user"},
        {"id": 3, "display_name": "Ben"},
        {"id": 4, "display_name": "Cal", "role": null},
        {"id": 5, "display_name": "Dee", "role": "Admin"},
        {"id": 6, "display_name": "Eve", "role": "admin"}
    ])"));
    QStringList listed;
    for (int row = 0; row < listOf(*tab)->model()->rowCount(); ++row)
        listed << rowOf(*tab, row).data().toString();
    // The two left out are the first and the last record, so an error in skipping at either end of
    // the list would show.
    QCOMPARE(listed, (QStringList{"Ann", "Ben", "Cal", "Dee"}));
    QVERIFY(!buttonNamed(*tab, QStringLiteral("Delete Root")));

    // A list holding nobody but administrators has to look like an empty one: the empty text is
    // judged by the rows left after the filter, not by the records received.
    setRecords(*tab, records(R"([{"id": 1, "display_name": "Root", "role": "admin"}])"));
    QVERIFY(tab->findChild<QLabel*>(QStringLiteral("usersEmpty"))->isVisible());
    QVERIFY(!listOf(*tab)->isVisible());
    QVERIFY(shownButtons(*tab).isEmpty());
}

// One minimal record per kind, just enough to give a row, and the text that kind shows when it has
// none.
void TestDashboardTabs::emptyTextTakesThePlaceOfTheList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("approvals") << "approvals" << QByteArray(R"({"id": 1, "display_name": "A"})")
                               << "No pending approvals";
    QTest::newRow("users") << "users" << QByteArray(R"({"id": 1, "display_name": "A"})") << "No users";
    QTest::newRow("files") << "files" << QByteArray(R"({"filename": "a"})") << "No files uploaded yet";
    QTest::newRow("locks") << "locks" << QByteArray(R"({"file_id": 1, "filename": "a"})") << "No active locks";
    QTest::newRow("logs") << "logs" << QByteArray(R"({"description": "a"})") << "No logs";
}

// Goes from empty to one row and back to empty. The list and the label must trade places each
// time, and the row's buttons must go with it.
void TestDashboardTabs::emptyTextTakesThePlaceOfTheList()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, record);
    QFETCH(QString, text);
    const auto tab = shownTab(kind, QJsonArray());
    // The object names are built from the kind, for instance "filesTab", "filesEmpty" and
    // "filesList". Other tests look widgets up by these names.
    QCOMPARE(tab->objectName(), kind + QStringLiteral("Tab"));
    auto* empty = tab->findChild<QLabel*>(kind + QStringLiteral("Empty"));
    auto* list = tab->findChild<QListView*>(kind + QStringLiteral("List"));
    QVERIFY(empty && list);
    QCOMPARE(empty->text(), text);
    // With the format left to be guessed, a QLabel would render text that looks like markup.
    QCOMPARE(empty->textFormat(), Qt::PlainText);
    QVERIFY(empty->isVisible());
    QVERIFY(!list->isVisible());

    setRecords(*tab, records("[" + record + "]"));
    QVERIFY(list->isVisible());
    QVERIFY(!empty->isVisible());
    setRecords(*tab, QJsonArray());
    QVERIFY(empty->isVisible());
    // Checks the way back: buttons made for the row that has gone must not stay on screen over the
    // empty text.
    QVERIFY(shownButtons(*tab).isEmpty());
}

// A row's accessible name joins title, subtitle and badge with a comma and a space. The second
// file has no badge, and its name must end without a leftover comma.
void TestDashboardTabs::rowsSpeakTheirTitleAndSubtitle()
{
    const auto tab = shownTab(QStringLiteral("files"), records(R"([
        {"filename": "report.docx", "owner_name": "Maya", "file_size": 2048, "is_locked": 1},
        {"filename": "notes.txt", "owner_name": "Jonas", "file_size": 10}
    ])"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(listOf(*tab));
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Files"));
    QStringList spoken;
    // For the list's accessible interface the children are its rows, so the walk meets them in the
    // order a screen reader would.
    for (int n = 0; n < list->childCount(); ++n)
        spoken << list->child(n)->text(QAccessible::Name);
    QCOMPARE(spoken, (QStringList{"report.docx, Maya • 2.0 KB, Locked", "notes.txt, Jonas • 10 B"}));
}

// The buttons carry no text, so the accessible name is what tells one row's button from the next.
// It has to hold the action and the row's title.
void TestDashboardTabs::buttonsSayWhichRowTheyActOn()
{
    const auto approvals =
        shownTab(QStringLiteral("approvals"), records(R"([{"id": 1, "display_name": "Maya Lind"}])"));
    const auto users = shownTab(QStringLiteral("users"), records(R"([{"id": 2, "display_name": "Jonas"}])"));
    const auto locks = shownTab(QStringLiteral("locks"), records(R"([{"file_id": 3, "filename": "report.docx"}])"));
    // Holds the tab by reference, so the three tabs above are kept in variables that outlive the
    // loop.
    struct Expected {
        QWidget& tab;
        QString objectName;
        QString accessibleName;
        QString toolTip;
    };
    for (const Expected& expected : {
             Expected{*approvals, "approveButton", "Approve Maya Lind", ""},
             Expected{*approvals, "denyButton", "Deny Maya Lind", ""},
             Expected{*users, "deleteUserButton", "Delete Jonas", ""},
             Expected{*locks, "breakLockButton", "Break lock on report.docx", "Break Lock"},
         }) {
        QToolButton* button = nullptr;
        // The assignment sits inside the condition on purpose: QTRY_VERIFY evaluates it again on
        // each try, and button ends up as the one found last. The extra parentheses mark it as an
        // intended assignment.
        QTRY_VERIFY((button = buttonNamed(expected.tab, expected.accessibleName)));
        QCOMPARE(button->objectName(), expected.objectName);
        QCOMPARE(button->toolTip(), expected.toolTip);
        QVERIFY(button->text().isEmpty());
        // Without tab focus the buttons could not be reached from the keyboard.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }
    QCOMPARE(shownButtons(*approvals).size(), 2);
    // Reachable for a screen reader in the tree, not only through focus.
    QCOMPARE(accessibleButtons(QAccessible::queryAccessibleInterface(approvals.get())),
             (QStringList{"Approve Maya Lind", "Deny Maya Lind"}));
    // Files offer no action. The tab here is a temporary that lives to the end of the check, and
    // so do the pointers in the returned list; asking whether the list is empty is fine, keeping
    // it would not be.
    QVERIFY(shownButtons(*shownTab(QStringLiteral("files"), records(R"([{"filename": "a"}])"))).isEmpty());
}

// The Tab key must visit the buttons of the current row and then come back to the list, and not
// walk through the buttons of every row on screen.
void TestDashboardTabs::tabGoesFromTheListToTheCurrentRowsButtons()
{
    const auto tab = shownTab(QStringLiteral("approvals"),
                              records(R"([{"id": 1, "display_name": "A"}, {"id": 2, "display_name": "B"}])"));
    // Focus changes take effect in an active window, so the keys wait for that.
    QVERIFY(QTest::qWaitForWindowActive(tab.get()));
    // Once the second row's last button is there, both rows have theirs and the tab order can be
    // walked.
    QTRY_VERIFY(buttonNamed(*tab, QStringLiteral("Deny B")));
    QListView* list = listOf(*tab);
    // From the list round to it again, twice; between the rounds the current row moves down.
    QStringList reached;
    // Round 0 visits the buttons of A. Round 1 first moves the current row to B and visits B's,
    // which shows that the order is renewed when the current row changes.
    for (int round = 0; round < 2; ++round) {
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        // The first Down selects the marked row, the next goes on to the one below.
        if (round == 1) {
            // Two key presses although the row moves by one, because the first is used up by
            // selecting the row that was marked when the list got the focus.
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
        }
        // Three steps: the approve button, the deny button, and the list again under its
        // accessible name "Pending sign-ups".
        for (int step = 0; step < 3; ++step) {
            // Sent to whatever has the focus now, since each Tab moves it on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->accessibleName();
        }
    }
    QCOMPARE(reached,
             (QStringList{"Approve A", "Deny A", "Pending sign-ups", "Approve B", "Deny B", "Pending sign-ups"}));
}

// An approval id must be a whole JSON number no further from zero than 2^53. A number in quotes is
// refused, although a user's id may be text.
void TestDashboardTabs::approvalIds_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qint64>("sent");
    QTest::newRow("integer") << QByteArray("7") << true << qint64(7);
    QTest::newRow("integer written with a point") << QByteArray("7.0") << true << qint64(7);
    QTest::newRow("negative integer") << QByteArray("-3") << true << qint64(-3);
    // 2^53 is the last value up to which a double holds each whole number exactly.
    QTest::newRow("2^53") << QByteArray("9007199254740992") << true << qint64(9007199254740992);
    // As a double, 2^53 + 1 would become 2^53, which is another record's id. The button is
    // disabled rather than sending a wrong one.
    QTest::newRow("beyond 2^53") << QByteArray("9007199254740993") << false << qint64(0);
    QTest::newRow("huge") << QByteArray("1e300") << false << qint64(0);
    QTest::newRow("fraction") << QByteArray("7.5") << false << qint64(0);
    QTest::newRow("text") << QByteArray(R"("7")") << false << qint64(0);
    QTest::newRow("boolean") << QByteArray("true") << false << qint64(0);
    QTest::newRow("null") << QByteArray("null") << false << qint64(0);
    QTest::newRow("list") << QByteArray("[7]") << false << qint64(0);
}

// A row whose id cannot be sent is still listed, with both buttons present but disabled. Each way
// to act on it is then tried anyway.
void TestDashboardTabs::approvalIds()
{
    QFETCH(QByteArray, id);
    QFETCH(bool, enabled);
    QFETCH(qint64, sent);
    const auto tab =
        shownTab(QStringLiteral("approvals"), records(R"([{"display_name": "Maya Lind", "id": )" + id + "}]"));
    RecordTab& approvals = *tab;
    ActionSpy approved(approvals, dashboard_tabs::Approve);
    ActionSpy denied(approvals, dashboard_tabs::Deny);
    QToolButton* approve = nullptr;
    QTRY_VERIFY((approve = buttonNamed(*tab, QStringLiteral("Approve Maya Lind"))));
    // No second wait: both buttons belong to the same row, so the one is expected as soon as the
    // other was found.
    QToolButton* deny = buttonNamed(*tab, QStringLiteral("Deny Maya Lind"));
    QVERIFY(deny);
    QCOMPARE(approve->isEnabled(), enabled);
    QCOMPARE(deny->isEnabled(), enabled);

    // Without this wait the clicks would be ignored because the row is new, and the cases that
    // expect nothing would pass for the wrong reason.
    waitForRowsToSettle();
    QTest::mouseClick(approve, Qt::LeftButton);
    QTest::mouseClick(deny, Qt::LeftButton);
    // The keys and the menu of a row whose id cannot be sent do nothing either.
    listOf(*tab)->setCurrentIndex(rowOf(*tab, 0));
    QTest::keyClick(listOf(*tab), Qt::Key_Return);
    // Two approvals for a valid id, one from the click and one from Return, and a single denial,
    // from the click.
    QCOMPARE(approved.size(), enabled ? 2 : 0);
    QCOMPARE(denied.size(), enabled ? 1 : 0);
    if (enabled) {
        QCOMPARE(approved.at(0).at(0).toLongLong(), sent);
        QCOMPARE(approved.at(1).at(0).toLongLong(), sent);
        QCOMPARE(denied.at(0).at(0).toLongLong(), sent);
    }
}

// A user's id may be a whole number or a text. Text goes out percent-encoded as one segment of a
// path, so "a/b" becomes "a%2Fb" and cannot open a second segment. Letters, digits and the marks -
// _ . ~ stay as they are.
void TestDashboardTabs::userIds_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("segment"); // empty: the delete button is disabled
    QTest::newRow("integer") << QByteArray("12") << "12";
    QTest::newRow("integer written with a point") << QByteArray("12.0") << "12";
    QTest::newRow("text") << QByteArray(R"("u-12_a.b~c")") << "u-12_a.b~c";
    QTest::newRow("text with a slash") << QByteArray(R"("a/b")") << "a%2Fb";
    QTest::newRow("text climbing up") << QByteArray(R"("../admin")") << "..%2Fadmin";
    QTest::newRow("text with query and fragment") << QByteArray(R"("x?y#z")") << "x%3Fy%23z";
    QTest::newRow("text with a percent") << QByteArray(R"("50%")") << "50%25";
    // Encoding works on the UTF-8 bytes: ë is the two bytes C3 AB, hence "%C3%AB".
    QTest::newRow("text beyond ASCII") << QByteArray(R"("Zoë")") << "Zo%C3%AB";
    // 256 characters is the longest id taken; the next row, one longer, is refused and not cut,
    // since a cut id could be another user's.
    QTest::newRow("text of 256 characters") << R"(")" + QByteArray(256, 'u') + R"(")" << QString(256, u'u');
    QTest::newRow("text of 257 characters") << R"(")" + QByteArray(257, 'u') + R"(")"
                                            << "";
    // Percent-encoding leaves dots as they are, and "." and ".." as a whole path segment mean the
    // same level and the level above. They cannot be made harmless by encoding, so they are
    // refused.
    QTest::newRow("dot") << QByteArray(R"(".")") << "";
    QTest::newRow("dot dot") << QByteArray(R"("..")") << "";
    QTest::newRow("empty text") << QByteArray(R"("")") << "";
    QTest::newRow("fraction") << QByteArray("1.5") << "";
    QTest::newRow("beyond 2^53") << QByteArray("9007199254740993") << "";
    QTest::newRow("boolean") << QByteArray("false") << "";
    QTest::newRow("object") << QByteArray("{}") << "";
    QTest::newRow("absent") << QByteArray() << "";
}

void TestDashboardTabs::userIds()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, segment);
    // An empty table entry leaves the field out of the record altogether, which is a different
    // case from the empty text "".
    const QByteArray idField = id.isEmpty() ? QByteArray() : R"(, "id": )" + id;
    const auto tab = shownTab(QStringLiteral("users"), records(R"([{"display_name": "Jonas")" + idField + "}]"));
    ActionSpy deleted(*tab, dashboard_tabs::DeleteUser);
    QToolButton* button = nullptr;
    QTRY_VERIFY((button = buttonNamed(*tab, QStringLiteral("Delete Jonas"))));
    QCOMPARE(button->isEnabled(), !segment.isEmpty());
    waitForRowsToSettle();
    // The click is made whether or not the button is enabled, so the refused ids also check that a
    // disabled button sends nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    if (segment.isEmpty()) {
        QCOMPARE(deleted.size(), 0);
        return;
    }
    QCOMPARE(deleted.size(), 1);
    // What is emitted is the encoded form, not the id as received, while the title beside it stays
    // readable.
    QCOMPARE(deleted.at(0).at(0).toString(), segment);
    QCOMPARE(deleted.at(0).at(1).toString(), QStringLiteral("Jonas"));
}

// The name sent with the request, the one in the row and the one in the button's accessible name
// must agree, so that a user is asked about under the name they saw.
void TestDashboardTabs::deleteNamesTheUserAsTheRowShowsThem()
{
    // Holds line breaks, a character that reverses the direction of the text after it (U+202E),
    // and 100,000 letters to go far beyond the length limit.
    const QString name = QStringLiteral("Jo\nnas\u202E\r\n") + QString(100000, u'x');
    const auto tab =
        shownTab(QStringLiteral("users"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("display_name"), name}}});
    ActionSpy deleted(*tab, dashboard_tabs::DeleteUser);
    QToolButton* button = nullptr;
    // Looked up by object name, since the accessible name depends on the cleaned title that is
    // under test. findChild() also returns hidden buttons, so visibility is asked too, and the &&
    // keeps a null from being used.
    QTRY_VERIFY((button = tab->findChild<QToolButton*>(QStringLiteral("deleteUserButton"))) && button->isVisible());
    waitForRowsToSettle();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(deleted.size(), 1);
    const QString shown = deleted.at(0).at(1).toString();
    // One line, cut as the row is, in the order sent.
    QVERIFY(shown.startsWith(QStringLiteral("Jo nas\uFFFD  x")));
    // The limit counts the ellipsis: in rowTexts_data 999 letters and "…" make 1000. Here the
    // first nine places go to "Jo nas", the replacement character and two spaces, one each for the
    // carriage return and the line feed.
    QCOMPARE(shown.size(), 1000);
    QCOMPARE(button->accessibleName(), QStringLiteral("Delete ") + shown);
}

// A lock is broken by the number in file_id. Fractions and text are refused, as for approvals.
void TestDashboardTabs::lockIds_data()
{
    QTest::addColumn<QByteArray>("fileId");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("integer") << QByteArray("42") << true;
    QTest::newRow("fraction") << QByteArray("4.2") << false;
    QTest::newRow("text") << QByteArray(R"("42")") << false;
    QTest::newRow("the record's id instead") << QByteArray() << false;
}

void TestDashboardTabs::lockIds()
{
    QFETCH(QByteArray, fileId);
    QFETCH(bool, enabled);
    // With no file_id the record gets "id": 42 instead. The button must then stay disabled: the
    // two fields number different things, and falling back on id would break the lock of another
    // file.
    const QByteArray field = fileId.isEmpty() ? QByteArray(R"("id": 42)") : R"("file_id": )" + fileId;
    const auto tab = shownTab(QStringLiteral("locks"), records(R"([{"filename": "report.docx", )" + field + "}]"));
    ActionSpy broken(*tab, dashboard_tabs::BreakLock);
    QToolButton* button = nullptr;
    QTRY_VERIFY((button = buttonNamed(*tab, QStringLiteral("Break lock on report.docx"))));
    QCOMPARE(button->isEnabled(), enabled);
    waitForRowsToSettle();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(broken.size(), enabled ? 1 : 0);
    if (enabled)
        QCOMPARE(broken.at(0).at(0).toLongLong(), qint64(42));
}

// A handler connected again on every reload would make one press count several times. The rows are
// set four times in all, so such a mistake would show as up to four requests per click.
void TestDashboardTabs::eachPressEmitsOnceAfterReloads()
{
    const QJsonArray rows = records(R"([{"file_id": 5, "filename": "a.txt"}, {"file_id": 6, "filename": "b.txt"}])");
    const auto tab = shownTab(QStringLiteral("locks"), rows);
    RecordTab& locks = *tab;
    for (int reload = 0; reload < 3; ++reload)
        setRecords(locks, rows);
    // Made after the reloads, so it holds nothing but what the two clicks bring.
    ActionSpy broken(locks, dashboard_tabs::BreakLock);
    QToolButton* button = nullptr;
    QTRY_VERIFY((button = buttonNamed(*tab, QStringLiteral("Break lock on b.txt"))));
    waitForRowsToSettle();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(broken.size(), 2);
    // Both requests carry the second row's id, which shows that the button kept to its row through
    // the reloads.
    QCOMPARE(broken.at(0).at(0).toLongLong(), qint64(6));
    QCOMPARE(broken.at(1).at(0).toLongLong(), qint64(6));
}

// A button sends on release, and the same button widget may by then serve another record. A press
// begun on one lock must not break the one that has taken its place.
void TestDashboardTabs::aPressHeldThroughAReloadDoesNothing()
{
    const auto tab = shownTab(QStringLiteral("locks"), records(R"([{"file_id": 5, "filename": "a.txt"}])"));
    RecordTab& locks = *tab;
    ActionSpy broken(locks, dashboard_tabs::BreakLock);
    QToolButton* button = nullptr;
    QTRY_VERIFY((button = buttonNamed(locks, QStringLiteral("Break lock on a.txt"))));
    QTest::mousePress(button, Qt::LeftButton);
    // A live reload puts another lock in that row before the button is let go.
    setRecords(locks, records(R"([{"file_id": 6, "filename": "b.txt"}])"));
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(broken.size(), 0);
    // The very button that was pressed now stands for the new lock, so the release did reach a
    // live button and was ignored because of the change of record.
    QCOMPARE(button->accessibleName(), QStringLiteral("Break lock on b.txt"));
    waitForRowsToSettle();
    // The ignored press leaves nothing behind: after the wait a full click on the same button
    // acts, with the new id 6.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(broken.size(), 1);
    QCOMPARE(broken.at(0).at(0).toLongLong(), qint64(6));
}

namespace {

// Lets a test choose ids and their order, which manySignUps() cannot. There is no username, so
// these rows have a title and no "@" in the subtitle.
QJsonArray signUps(const QList<int>& ids)
{
    QJsonArray rows;
    for (int id : ids)
        rows.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("display_name"), QStringLiteral("User %1").arg(id)}});
    return rows;
}

} // namespace

// A press right after a reload acts when the row still holds the record it held before. It is
// ignored when the record under that button has changed, whether by moving or by being new.
void TestDashboardTabs::aPressRightAfterAReload_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("pressed"); // the id whose approve button is pressed
    QTest::addColumn<bool>("acts");
    QTest::newRow("the same rows") << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << 2 << true;
    // Record 1 stays in row 0 and what goes lies below it, so a reload that changes other rows
    // does not hold up this one.
    QTest::newRow("a row below goes") << QList<int>{1, 2, 3} << QList<int>{1, 2} << 1 << true;
    // Record 2 moves from row 1 to row 0. It is a record known before, but it now lies where
    // record 1 was, and a press aimed at record 1 would hit it.
    QTest::newRow("a row moved up") << QList<int>{1, 2, 3} << QList<int>{2, 3} << 2 << false;
    QTest::newRow("a row moved down") << QList<int>{1, 2} << QList<int>{9, 1, 2} << 1 << false;
    QTest::newRow("a new record in the row") << QList<int>{1, 2} << QList<int>{1, 5} << 5 << false;
}

// Both outcomes are checked in full: a press that acts shows no flash and gives no explanation,
// and one that is ignored gives both.
void TestDashboardTabs::aPressRightAfterAReload()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(int, pressed);
    QFETCH(bool, acts);
    const auto tab = shownTab(QStringLiteral("approvals"), signUps(before));
    ActionSpy approved(*tab, dashboard_tabs::Approve);
    QTRY_VERIFY(!shownButtons(*tab).isEmpty());
    // Lets the first rows settle, so that what happens next depends on the reload alone and not on
    // the tab being new.
    waitForRowsToSettle();

    setRecords(*tab, signUps(after));
    // No QTRY here: retrying could use up the 400 ms under test, so the button has to be right as
    // soon as setRecords() returns.
    QToolButton* button = buttonNamed(*tab, QStringLiteral("Approve User %1").arg(pressed));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* flash = tab->findChild<QWidget*>(QStringLiteral("approvalsRowFlash"));
    QVERIFY(flash);
    if (acts) {
        // The spy is itself a list, so it is compared whole: one request, with both its id and its
        // title.
        QCOMPARE(approved, (QList<QVariantList>{{QString::number(pressed), QStringLiteral("User %1").arg(pressed)}}));
        QVERIFY(!flash->isVisible());
        QCOMPARE(button->accessibleDescription(), QString());
        return;
    }
    // Ignored, and it shows: the row flashes and the button says why.
    QCOMPARE(approved.size(), 0);
    QVERIFY(flash->isVisible());
    // Looks the pressed id up in the new order: for {9, 1, 2} and id 1 that is row 1. visualRect()
    // is in viewport coordinates, so the check below needs the flash to be placed in the same
    // ones.
    const QRect row = listOf(*tab)->visualRect(rowOf(*tab, int(after.indexOf(pressed))));
    QVERIFY(row.contains(flash->geometry().center()));
    QCOMPARE(button->accessibleDescription(), QStringLiteral("The list changed; press again"));
    // The flash goes by itself, without another press or reload.
    QTRY_VERIFY(!flash->isVisible());

    // Once the row has kept its record for 400 ms, the press acts.
    waitForRowsToSettle();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(approved, (QList<QVariantList>{{QString::number(pressed), QStringLiteral("User %1").arg(pressed)}}));
    // The explanation is cleared by the press that acts; left in place, a screen reader would go
    // on reading out a reason that no longer holds.
    QCOMPARE(button->accessibleDescription(), QString());
}

// The reloads come 350 ms apart, closer than the 400 ms guard. If each reload restarted the guard
// for rows that did not change, clicks after the first reload would be ignored for as long as
// events keep coming.
void TestDashboardTabs::pressesActOnABusyListWhoseRowsStay()
{
    const QJsonArray rows = signUps({1, 2, 3, 4});
    const auto tab = shownTab(QStringLiteral("approvals"), rows);
    ActionSpy approved(*tab, dashboard_tabs::Approve);
    QTRY_VERIFY(buttonNamed(*tab, QStringLiteral("Approve User 3")));
    waitForRowsToSettle();

    // Reloads every 0.35 s with the same rows, as a stream of live events brings them.
    QTimer reloads;
    reloads.setInterval(350);
    // The lambda refers to local variables. The timer is declared after the tab and so destroyed
    // before it, and cannot fire into a tab that has gone.
    connect(&reloads, &QTimer::timeout, tab.get(), [&] { setRecords(*tab, rows); });
    reloads.start();
    for (int click = 0; click < 8; ++click) {
        // The wait runs the event loop, which the timer needs in order to fire. Eight waits of 130
        // ms come to 1040 ms, so reloads at about 350 and 700 ms fall between the clicks.
        QTest::qWait(130);
        // The button is looked up anew for each click, as a reload may have given the row another
        // one.
        QTest::mouseClick(buttonNamed(*tab, QStringLiteral("Approve User 3")), Qt::LeftButton);
    }
    QCOMPARE(approved.size(), 8);
}

// Measures the guard from both sides: a press around 300 ms after a change is ignored and one
// around 420 ms acts. The first press must also not start the wait over, or the second would still
// be too early.
void TestDashboardTabs::aPressCountsOnce400msHavePassed()
{
    const auto tab = shownTab(QStringLiteral("locks"), records(R"([{"file_id": 5, "filename": "a.txt"}])"));
    ActionSpy broken(*tab, dashboard_tabs::BreakLock);
    QToolButton* button = nullptr;
    QTRY_VERIFY((button = buttonNamed(*tab, QStringLiteral("Break lock on a.txt"))));
    // A reload that puts another lock in the row.
    QElapsedTimer sinceReload;
    setRecords(*tab, records(R"([{"file_id": 6, "filename": "b.txt"}])"));
    // Started after setRecords() has returned, so the time read here is no longer than the time
    // the row has really had its new record. That keeps the later press on the late side of the
    // guard.
    sinceReload.start();

    QTest::qWait(300);
    QTest::mouseClick(button, Qt::LeftButton);
    // On a slow machine the click may land after the guard has ended, where acting would be right.
    // The case is then skipped and not judged.
    if (sinceReload.elapsed() >= 400)
        QSKIP("the machine took longer than the guard to click");
    QCOMPARE(broken.size(), 0);
    // Waits for what is left up to 420 ms: with 305 ms gone that is another 115. The check above
    // has made sure that fewer than 400 were gone, so the number is positive.
    QTest::qWait(int(420 - sinceReload.elapsed()));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(broken.size(), 1);
}

// Return approves and Delete denies, deletes the user or breaks the lock, depending on the tab.
// Unlike the button tests, there is no wait for the rows to settle: keys act on the selected row
// directly.
void TestDashboardTabs::keysActOnTheSelectedRow()
{
    const auto approvalsTab = shownTab(QStringLiteral("approvals"),
                                       records(R"([{"id": 1, "display_name": "A"}, {"id": 2, "display_name": "B"}])"));
    RecordTab& approvals = *approvalsTab;
    ActionSpy approved(approvals, dashboard_tabs::Approve);
    ActionSpy denied(approvals, dashboard_tabs::Deny);
    QListView* list = listOf(approvals);
    list->setFocus();
    list->setCurrentIndex(rowOf(approvals, 0));
    // Moves from row 0 to row 1, so the requests below must carry id 2. Keys that kept to the
    // first row would send 1.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(approved.size(), 1);
    QCOMPARE(approved.at(0).at(0).toLongLong(), qint64(2));
    QCOMPARE(denied.size(), 1);
    QCOMPARE(denied.at(0).at(0).toLongLong(), qint64(2));

    const auto usersTab = shownTab(QStringLiteral("users"), records(R"([{"id": 9, "display_name": "Jonas"}])"));
    ActionSpy deleted(*usersTab, dashboard_tabs::DeleteUser);
    listOf(*usersTab)->setCurrentIndex(rowOf(*usersTab, 0));
    QTest::keyClick(listOf(*usersTab), Qt::Key_Delete);
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("9"));

    const auto locksTab = shownTab(QStringLiteral("locks"), records(R"([{"file_id": 4, "filename": "a"}])"));
    ActionSpy broken(*locksTab, dashboard_tabs::BreakLock);
    // Focus alone makes a row current without selecting it: the key does nothing there.
    QListView* locks = listOf(*locksTab);
    locks->setFocus();
    // NoUpdate moves the current index and leaves the selection empty, the state a list is in when
    // it has just been given the focus.
    locks->selectionModel()->setCurrentIndex(rowOf(*locksTab, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(locks, Qt::Key_Delete);
    QCOMPARE(broken.size(), 0);
    // The view's own setCurrentIndex() selects the row as well, unlike the call on the selection
    // model above, and the same key now acts.
    locks->setCurrentIndex(rowOf(*locksTab, 0));
    QTest::keyClick(listOf(*locksTab), Qt::Key_Delete);
    QCOMPARE(broken.size(), 1);
}

// The menu is opened in both ways the platform offers, and each time its items must act on the row
// the menu was opened for. The third record has a text for its id, so its actions cannot be sent.
void TestDashboardTabs::contextMenuOffersTheRowsActions()
{
    const auto tab = shownTab(QStringLiteral("approvals"), records(R"([
        {"id": 1, "display_name": "Maya Lind"}, {"id": 2, "display_name": "Tom & Jerry"}, {"id": "x", "display_name": "Odd"}
    ])"));
    RecordTab& approvals = *tab;
    ActionSpy approved(approvals, dashboard_tabs::Approve);
    ActionSpy denied(approvals, dashboard_tabs::Deny);
    QListView* list = listOf(approvals);

    // From the keyboard: the selected row's menu.
    list->setFocus();
    list->setCurrentIndex(rowOf(approvals, 0));
    // The event has no position worth using, so the row has to come from the selection.
    QContextMenuEvent fromKeys(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(list, &fromKeys);
    QMenu* menu = nullptr;
    // sendEvent() has already returned, so the menu must open without blocking; one run with
    // exec() would hold the test here until somebody closed it.
    QTRY_VERIFY((menu = openMenu()));
    QAction* deny = menuItem(*menu, QStringLiteral("Deny Maya Lind"));
    QVERIFY(menuItem(*menu, QStringLiteral("Approve Maya Lind")) && deny);
    // trigger() runs the action without a click and leaves the popup open. It is closed by hand,
    // since openMenu() would otherwise find this menu again in the next part.
    deny->trigger();
    menu->close();
    QCOMPARE(denied.size(), 1);
    QCOMPARE(denied.at(0).at(0).toLongLong(), qint64(1));

    // From the pointer: the row under it, which becomes the selected one.
    const QRect second = list->visualRect(rowOf(approvals, 1));
    QContextMenuEvent fromMouse(QContextMenuEvent::Mouse, second.center(),
                                list->viewport()->mapToGlobal(second.center()));
    // Sent to the viewport and not to the list, because mouse positions in a scroll area are in
    // the viewport's coordinates, as visualRect() gives them.
    QApplication::sendEvent(list->viewport(), &fromMouse);
    QTRY_VERIFY((menu = openMenu()));
    QCOMPARE(list->currentIndex().row(), 1);
    // In a menu a single "&" marks the shortcut letter and disappears from view. It has to be
    // doubled for the name to be shown with its ampersand.
    QAction* approve = menuItem(*menu, QStringLiteral("Approve Tom && Jerry"));
    QVERIFY(approve);
    approve->trigger();
    menu->close();
    QCOMPARE(approved.size(), 1);
    QCOMPARE(approved.at(0).at(0).toLongLong(), qint64(2));

    const QRect odd = list->visualRect(rowOf(approvals, 2));
    QContextMenuEvent onOdd(QContextMenuEvent::Mouse, odd.center(), list->viewport()->mapToGlobal(odd.center()));
    QApplication::sendEvent(list->viewport(), &onOdd);
    QTRY_VERIFY((menu = openMenu()));
    // The items are listed but disabled, as the row's buttons are, so the menu of such a row is
    // not an empty one.
    for (QAction* action : menu->actions())
        QVERIFY(!action->isEnabled());
    menu->close();
}

// Tabs and line breaks in a name would break up the item: a menu takes what follows a tab as the
// shortcut column. They become spaces, and the overlong rest is cut with an ellipsis.
void TestDashboardTabs::menuItemsStayOneShortLine()
{
    const QString name = QStringLiteral("Maya\tLind\nOkafor") + QString(1000, u'w');
    const auto tab =
        shownTab(QStringLiteral("approvals"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("display_name"), name}}});
    QListView* list = listOf(*tab);
    list->setFocus();
    list->setCurrentIndex(rowOf(*tab, 0));
    QContextMenuEvent fromKeys(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(list, &fromKeys);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = openMenu()));
    QCOMPARE(menu->actions().size(), 2);
    // The order of the two items is left open; each must start with one of the two actions and the
    // cleaned name. The first 40 characters are printed on failure, as the whole text could be
    // very long.
    for (QAction* action : menu->actions()) {
        QVERIFY2(action->text().startsWith(QStringLiteral("Approve Maya Lind Okafor"))
                     || action->text().startsWith(QStringLiteral("Deny Maya Lind Okafor")),
                 qPrintable(action->text().left(40)));
        QVERIFY(action->text().endsWith(u'…'));
    }
    // The name no longer than a few hundred pixels, the shortcut column as wide as its keys.
    QVERIFY2(menu->sizeHint().width() < 600, qPrintable(QString::number(menu->sizeHint().width())));
    menu->close();
}

// The same rule as for a button held through a reload, applied to a menu: the item was made for
// lock 1, and neither that lock nor the one now in its row may be broken by it.
void TestDashboardTabs::menuOfAReloadedRowDoesNothing()
{
    const auto tab = shownTab(QStringLiteral("locks"), records(R"([{"file_id": 1, "filename": "a"}])"));
    RecordTab& locks = *tab;
    ActionSpy broken(locks, dashboard_tabs::BreakLock);
    listOf(locks)->setCurrentIndex(rowOf(locks, 0));
    QContextMenuEvent fromKeys(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(listOf(locks), &fromKeys);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = openMenu()));
    // Fetched before the reload, when its text still names the old record. Reload and menu have to
    // leave the item alive, because it is triggered afterwards.
    QAction* item = menuItem(*menu, QStringLiteral("Break lock on a"));
    QVERIFY(item);
    // A live reload puts another record in that row while the menu is open.
    setRecords(locks, records(R"([{"file_id": 2, "filename": "b"}])"));
    item->trigger();
    menu->close();
    QCOMPARE(broken.size(), 0);
}

// One widget per button for 100,000 rows would mean 200,000 widgets. The number of button widgets
// has to follow the height of the viewport, also after scrolling and after a reload.
void TestDashboardTabs::aHugeListHasOnlyTheButtonsOnScreen()
{
    const auto tab = shownTab(QStringLiteral("approvals"), manySignUps(100000));
    RecordTab& approvals = *tab;
    QListView* list = listOf(approvals);
    QCOMPARE(list->model()->rowCount(), 100000);
    // Whole rows that fit, plus two for rows cut off at the top and the bottom edge. Each sign-up
    // has two buttons, hence twice this number as the limit below.
    const int rowsOnScreen = list->viewport()->height() / CardDelegate::kRowHeight + 2;
    QTRY_VERIFY(buttonNamed(approvals, QStringLiteral("Approve User 1")));
    // findChildren() counts hidden buttons too, so buttons that are hidden and never used again
    // would also break the limit.
    QVERIFY(tab->findChildren<QToolButton*>().size() <= 2 * rowsOnScreen);

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    // Half a row down from the top edge lies inside the first row that is at least half in view,
    // whatever the exact scroll position.
    const QModelIndex top = list->indexAt(QPoint(list->viewport()->width() / 2, CardDelegate::kRowHeight / 2));
    const QString title = top.data().toString();
    QVERIFY(title != QLatin1String("User 1"));
    // No wait after the scrolling: the buttons for rows out of view must have gone, and those of
    // the new rows be there, as soon as the scroll bar has its value.
    QVERIFY(!buttonNamed(approvals, QStringLiteral("Approve User 1")));
    QToolButton* approve = buttonNamed(approvals, QStringLiteral("Approve ") + title);
    QVERIFY(approve);
    QVERIFY(tab->findChildren<QToolButton*>().size() <= 2 * rowsOnScreen);

    ActionSpy approved(approvals, dashboard_tabs::Approve);
    waitForRowsToSettle();
    QTest::mouseClick(approve, Qt::LeftButton);
    QCOMPARE(approved.size(), 1);
    // KeyRole gives the id of the row's record, so the request is checked against the model and
    // not against a number worked out by hand.
    QCOMPARE(approved.at(0).at(0).toLongLong(), top.data(RecordListModel::KeyRole).toLongLong());

    setRecords(approvals, manySignUps(100000));
    // Finding the same title again shows that the reload kept the scroll position; back at the
    // top, this button would not exist.
    QVERIFY(buttonNamed(approvals, QStringLiteral("Approve ") + title));
    QVERIFY(tab->findChildren<QToolButton*>().size() <= 2 * rowsOnScreen);
}

// Follows one selected record and one scroll position through reloads that add, remove, shorten
// and empty the list. The selection goes by the record's id, not by its row.
void TestDashboardTabs::reloadKeepsScrollAndSelection()
{
    QJsonArray users;
    for (int id = 1; id <= 300; ++id)
        users.append(
            QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("display_name"), QStringLiteral("U%1").arg(id)}});
    const auto tab = shownTab(QStringLiteral("users"), users);
    RecordTab& usersTab = *tab;
    QListView* list = listOf(usersTab);
    const auto selectedId = [&] { return list->currentIndex().data(RecordListModel::KeyRole).toInt(); };
    // Row 149 is id 150. The scroll position is set after this, because making a row current can
    // itself scroll the view to it.
    list->setCurrentIndex(rowOf(usersTab, 149));
    list->verticalScrollBar()->setValue(5000);
    QCOMPARE(selectedId(), 150);

    // A record arrives above: the same record stays selected, the view stays put.
    QJsonArray more = users;
    more.prepend(QJsonObject{{QStringLiteral("id"), 1000}, {QStringLiteral("display_name"), QStringLiteral("New")}});
    // With one record put in front, id 150 now lies in row 150, while the scroll value stays at
    // 5000.
    setRecords(usersTab, more);
    QCOMPARE(selectedId(), 150);
    QCOMPARE(list->currentIndex().row(), 150);
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    QCOMPARE(list->verticalScrollBar()->value(), 5000);
    const QModelIndex top = list->indexAt(QPoint(10, CardDelegate::kRowHeight / 2));
    // The buttons must belong to the rows now in view, which are all one record further on than
    // before.
    QVERIFY(buttonNamed(usersTab, QStringLiteral("Delete ") + top.data().toString()));

    // The selected record goes: the row in its place is current, but nobody is selected.
    more.removeAt(150);
    // Removing index 150 takes out id 150 itself and brings id 151 into its row. That row stays
    // current for the keyboard, but unselected, so that Delete cannot hit a user nobody chose.
    setRecords(usersTab, more);
    QCOMPARE(list->currentIndex().row(), 150);
    QCOMPARE(selectedId(), 151);
    QVERIFY(!list->selectionModel()->hasSelection());
    QCOMPARE(list->verticalScrollBar()->value(), 5000);

    // Fewer rows than before: the last one, and as far down as the list goes.
    QJsonArray few;
    for (int row = 0; row < 20; ++row)
        few.append(users.at(row));
    // With 20 rows there is no row 150 any more. Current becomes row 19, the last, and the scroll
    // value is held to its new maximum.
    setRecords(usersTab, few);
    QCOMPARE(list->currentIndex().row(), 19);
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

    // While the dashboard shows its loading placeholder in the tab's place.
    setRecords(usersTab, users);
    list->setCurrentIndex(rowOf(usersTab, 99));
    list->verticalScrollBar()->setValue(4000);
    // The tab is given new records while hidden. Selection and scroll position must survive this
    // too, although a hidden view may put off its layout.
    usersTab.hide();
    setRecords(usersTab, more);
    usersTab.show();
    // The list set while hidden has one record in front, so id 100 has moved from row 99 to row
    // 100 and is still the current one.
    QCOMPARE(selectedId(), 100);
    QCOMPARE(list->verticalScrollBar()->value(), 4000);

    // Emptied and filled again, to check that the list comes back in place of the empty text.
    setRecords(usersTab, QJsonArray());
    setRecords(usersTab, users);
    QVERIFY(list->isVisible());
}

// The buttons lie over the rows, so the pointer is often on one while scrolling. A button that
// kept the wheel event to itself would stop the list from moving there.
void TestDashboardTabs::wheelOverAButtonScrollsTheList()
{
    const auto tab = shownTab(QStringLiteral("approvals"), manySignUps(50));
    QToolButton* button = nullptr;
    QTRY_VERIFY((button = buttonNamed(*tab, QStringLiteral("Approve User 2"))));
    QScrollBar* scroll = listOf(*tab)->verticalScrollBar();
    QCOMPARE(scroll->value(), 0);
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    // An angle of -120 is one notch of a common wheel, turned so that the list moves down. The
    // pixel distance is left empty, as with a plain mouse.
    QWheelEvent wheel(at, button->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(button, &wheel);
    QVERIFY(scroll->value() > 0);
}

// Entries that are no objects, or whose fields have the wrong type, are neither dropped nor acted
// on: each gives a row with some title and with its buttons disabled.
void TestDashboardTabs::oddEntriesGiveRowsWithoutActions()
{
    const QJsonArray odd = records(R"([5, "text", null, [], {}, {"display_name": {"x": 1}, "filename": 7}])");
    // The buttons a row of each kind carries. With six entries that makes 12 on approvals, 6 on
    // users and on locks, and none on files and logs.
    const std::pair<const char*, int> kinds[] = {
        {"approvals", 2}, {"users", 1}, {"files", 0}, {"locks", 1}, {"logs", 0}};
    for (const auto& [kind, actionsPerRow] : kinds) {
        const auto tab = shownTab(QString::fromLatin1(kind), odd);
        QCOMPARE(listOf(*tab)->model()->rowCount(), odd.size());
        for (int row = 0; row < odd.size(); ++row)
            QVERIFY(!rowOf(*tab, row).data().toString().isEmpty());
        QTRY_COMPARE(shownButtons(*tab).size(), odd.size() * actionsPerRow);
        for (QToolButton* button : shownButtons(*tab))
            QVERIFY2(!button->isEnabled(), qPrintable(button->accessibleName()));
        // Rendering into a picture runs the painting code at once, without waiting for the screen,
        // so a row that cannot be painted fails in this test.
        listOf(*tab)->grab(); // every row painted
    }
}

// A find ignores case and accents, matches any part of a text, and looks through title, subtitle
// and badge. Rows found keep the order of the list. The expected column holds titles, also where
// the match lies in another text.
void TestDashboardTabs::findNarrowsTheRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    const QByteArray people = R"([
        {"id": 1, "display_name": "Tomás Díaz", "username": "tomas", "created_at": "2025-01-02"},
        {"id": 2, "display_name": "Lena Fischer", "username": "lena", "created_at": "2025-02-03"},
        {"id": 3, "display_name": "Zoë Tomlin", "username": "zoe", "created_at": "2025-03-04"}
    ])";
    QTest::newRow("case") << "approvals" << people << "LENA" << QStringList{"Lena Fischer"};
    QTest::newRow("accent in the row") << "approvals" << people << "tomas d" << QStringList{"Tomás Díaz"};
    // Accents are removed on both sides: "zöe" and "Zoë" both become "zoe", although the mark sits
    // on different letters.
    QTest::newRow("accent typed") << "approvals" << people << "zöe" << QStringList{"Zoë Tomlin"};
    QTest::newRow("part of a word") << "approvals" << people << "tom" << QStringList{"Tomás Díaz", "Zoë Tomlin"};
    QTest::newRow("username in the subtitle") << "approvals" << people << "@zoe" << QStringList{"Zoë Tomlin"};
    QTest::newRow("date in the subtitle") << "approvals" << people << "2025-02" << QStringList{"Lena Fischer"};
    QTest::newRow("no match") << "approvals" << people << "xyz" << QStringList{};
    // Not across two texts: the title ends in "Díaz", the subtitle starts with "@tomas".
    QTest::newRow("not across texts") << "approvals" << people << "díaz@" << QStringList{};
    QTest::newRow("users: file count") << "users" << QByteArray(R"([
        {"id": 1, "display_name": "Ann", "username": "ann", "file_count": 12},
        {"id": 2, "display_name": "Ben", "username": "ben", "file_count": 3}
    ])") << "12 files" << QStringList{"Ann"};
    // Both names contain "ann", but the administrator is taken out before the find and must not
    // come back through it.
    QTest::newRow("users: administrators stay out") << "users" << QByteArray(R"([
        {"id": 1, "display_name": "Root Ann", "role": "admin"},
        {"id": 2, "display_name": "Ann", "role": "user"}
    ])") << "ann" << QStringList{"Ann"};
    const QByteArray files = R"([
        {"id": 1, "filename": "report.docx", "owner_name": "Maya", "file_size": 2048, "is_locked": 1},
        {"id": 2, "filename": "notes.txt", "owner_name": "Jonas", "file_size": 10}
    ])";
    QTest::newRow("files: owner") << "files" << files << "jonas" << QStringList{"notes.txt"};
    QTest::newRow("files: size") << "files" << files << "2.0 kb" << QStringList{"report.docx"};
    // The word appears in neither title nor subtitle, so the match can come from nothing but the
    // badge.
    QTest::newRow("files: badge") << "files" << files << "locked" << QStringList{"report.docx"};
    QTest::newRow("locks: who") << "locks" << QByteArray(R"([
        {"file_id": 1, "filename": "a.txt", "locked_by_name": "Émile", "duration_minutes": 5},
        {"file_id": 2, "filename": "b.txt", "locked_by_name": "Ida", "duration_minutes": 7}
    ])") << "edited by emile" << QStringList{"a.txt"};
    const QByteArray log = R"([
        {"timestamp": "2025-03-14 10:20:33", "event_type": "upload", "description": "Maya uploaded Ünit.pdf"},
        {"timestamp": "2025-03-14 11:00:00", "event_type": "login", "description": "Jonas signed in"}
    ])";
    // The match lies in the description, which is the subtitle of a log row; the title expected is
    // the time.
    QTest::newRow("logs: text") << "logs" << log << "unit" << QStringList{"[10:20:33]"};
    QTest::newRow("logs: time") << "logs" << log << "[11:" << QStringList{"[11:00:00]"};
}

// The titles are read once findIn() has seen the folding end. Read earlier, they could be those of
// a list not yet narrowed.
void TestDashboardTabs::findNarrowsTheRows()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, rows);
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    const auto tab = shownTab(kind, records(rows));
    QVERIFY(findIn(*tab, typed));
    QCOMPARE(shownTitles(*tab), found);
}

// Ctrl+F is listed by itself, so that it works even where the platform's own keys for Find differ.
// Where they include it, it is simply tested twice under two names.
void TestDashboardTabs::findKeysOpenTheBarAndEscapeClosesIt_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+F") << QKeySequence(Qt::CTRL | Qt::Key_F);
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Find))
        QTest::newRow(qPrintable(QStringLiteral("Find: ") + keys.toString())) << keys;
}

// Follows the bar through its whole life: hidden, opened by keys, typed into, asked for again
// while open, and closed by Escape.
void TestDashboardTabs::findKeysOpenTheBarAndEscapeClosesIt()
{
    QFETCH(QKeySequence, keys);
    const auto tab = shownTab(QStringLiteral("approvals"), manySignUps(30));
    QVERIFY(activate(*tab));
    QListView* list = listOf(*tab);
    list->setFocus();
    auto* bar = tab->findChild<FindBar*>(QStringLiteral("approvalsFindBar"));
    QVERIFY(bar && !bar->isVisible());

    // Sent to the list, which has the focus, as a user would press it; the shortcut must reach the
    // tab from there.
    QTest::keySequence(list, keys);
    QVERIFY(bar->isVisible());
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field && bar->isAncestorOf(field));
    QCOMPARE(field->accessibleName(), QStringLiteral("Find in list"));
    // The bar sits above the list.
    QVERIFY(bar->mapTo(tab.get(), QPoint(0, bar->height())).y() <= list->mapTo(tab.get(), QPoint(0, 0)).y());

    // Made before the typing, so that the wait below has the signal in view as soon as the bar
    // reports its text.
    QSignalSpy found(bar, &FindBar::textChanged);
    QTest::keyClicks(field, QStringLiteral("user 2"));
    QVERIFY(found.wait(1000));
    QTRY_COMPARE(list->model()->rowCount(), 11); // 2, 20 ... 29

    // Again while open: the focus goes back to the field, its text kept.
    list->setFocus();
    QTest::keySequence(list, keys);
    // The same field as before, and not a new one: a second Ctrl+F must not build the bar again or
    // drop what was typed.
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), QStringLiteral("user 2"));

    // Escape does three things at once: it hides the bar, empties the field and shows the whole
    // list again. Without the second, the next opening would start with an old search.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(field->text().isEmpty());
    QCOMPARE(list->model()->rowCount(), 30);
    // The focus goes back to the list; left on a hidden field, the next keys would be lost.
    QCOMPARE(QApplication::focusWidget(), list);
}

// The count reads "found of listed". The administrator is in neither number: four records are set
// and the count starts at "3 of 3".
void TestDashboardTabs::findCountsTheRowsShownOfTheList()
{
    const auto tab = shownTab(QStringLiteral("users"), records(R"([
        {"id": 1, "display_name": "Root", "role": "admin"},
        {"id": 2, "display_name": "Ann"}, {"id": 3, "display_name": "Anton"}, {"id": 4, "display_name": "Ben"}
    ])"));
    QVERIFY(activate(*tab));
    QTest::keyClick(tab.get(), Qt::Key_F, Qt::ControlModifier);
    auto* count = tab->findChild<QLabel*>(QStringLiteral("usersFindCount"));
    QVERIFY(count && count->isVisible());
    QCOMPARE(count->text(), QStringLiteral("3 of 3"));

    // The bar is open already, so this also covers typing after a second Ctrl+F. "an" finds two of
    // the three listed users.
    QVERIFY(findIn(*tab, QStringLiteral("an")));
    QCOMPARE(count->text(), QStringLiteral("2 of 3"));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(count);
    QVERIFY(spoken && !spoken->state().invisible);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("2 of 3"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(tab->findChild<QLineEdit*>());
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Find in list"));
    // The count is also the description of the field, so a screen reader can give it while the
    // focus stays where the user types.
    QCOMPARE(field->text(QAccessible::Description), QStringLiteral("2 of 3"));

    setRecords(*tab, records(R"([{"id": 2, "display_name": "Ann"}, {"id": 4, "display_name": "Ben"}])"));
    // The find is applied to the new records too: of the two now listed, one still contains "an".
    QTRY_COMPARE(count->text(), QStringLiteral("1 of 2"));
}

// A reload during a find must narrow the new records by the same text, without the user typing it
// again.
void TestDashboardTabs::findHoldsThroughReloads()
{
    const auto tab = shownTab(QStringLiteral("approvals"), records(R"([
        {"id": 1, "display_name": "Annette"}, {"id": 2, "display_name": "Ben"}, {"id": 3, "display_name": "Joanna"}
    ])"));
    QVERIFY(findIn(*tab, QStringLiteral("ann")));
    QCOMPARE(shownTitles(*tab), (QStringList{"Annette", "Joanna"}));

    // A reload that removes a found row, adds one that matches and one that does not.
    setRecords(*tab, records(R"([
        {"id": 2, "display_name": "Ben"}, {"id": 3, "display_name": "Joanna"},
        {"id": 4, "display_name": "Hanna Ånnerud"}, {"id": 5, "display_name": "Cleo"}
    ])"));
    // A short list is found again at once: no empty list or "No matches" in between.
    QCOMPARE(shownTitles(*tab), (QStringList{"Joanna", "Hanna Ånnerud"}));
    // Two found of the four now listed: the second number follows the reload, not the three
    // records from before.
    QCOMPARE(tab->findChild<QLabel*>(QStringLiteral("approvalsFindCount"))->text(), QStringLiteral("2 of 4"));
    QCOMPARE(tab->findChild<QLineEdit*>()->text(), QStringLiteral("ann"));
}

void TestDashboardTabs::findOverNamesOfManyMarksKeepsTheWindowRunning()
{
    // Each name "Ann" and 1,000 accents out of canonical order, which decompose in time
    // quadratic in their run unless it is cut into runs of 30.
    const auto names = [](int count) {
        // The usernames stay as manySignUps() made them, so one row can still be found by its
        // username among names that are all alike.
        QJsonArray rows = manySignUps(count);
        // The loop variable is a reference into the array, but toObject() gives a copy. The
        // changed record has to be assigned back, or the array would keep the short names.
        for (QJsonValueRef row : rows) {
            QJsonObject record = row.toObject();
            // Two marks, repeated 500 times. The first of each pair belongs above the letter and
            // the second below; canonical order puts those below first, so the whole run needs
            // sorting.
            record[QStringLiteral("display_name")] = "Ann" + QStringLiteral("\u0301\u0316").repeated(500);
            row = record;
        }
        return rows;
    };
    const auto tab = shownTab(QStringLiteral("approvals"), names(2000));
    QVERIFY(activate(*tab));
    auto* field = tab->findChild<QLineEdit*>();

    // Started before the bar is opened, so that a stall at the very start of the reading counts as
    // well.
    LoopWatchdog watchdog;
    QTest::keyClick(tab.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), field);
    // Typed at once, while the rows are still being read: every key lands, in order.
    QTest::keyClicks(field, QStringLiteral("user1999"));
    // The 2,000 rows are read on a worker, which may take a while; the generous limit is for that.
    // What is tested is that the window goes on answering meanwhile, which the watchdog measures.
    QTRY_COMPARE_WITH_TIMEOUT(listOf(*tab)->model()->rowCount(), 1, 10000);
    // Ten characters take in the space after the name, so a longer username that merely begins the
    // same would not pass.
    QCOMPARE(rowOf(*tab, 0).data(RecordListModel::SubtitleRole).toString().left(10), QStringLiteral("@user1999 "));
    QVERIFY2(watchdog.longestStall() < 1000, qPrintable(QString::number(watchdog.longestStall())));

    // Read again on a reload while the bar is open.
    setRecords(*tab, names(2000));
    QTRY_COMPARE_WITH_TIMEOUT(listOf(*tab)->model()->rowCount(), 1, 10000);
    QCOMPARE(shownTitles(*tab).value(0).left(3), QStringLiteral("Ann"));
    // The same watchdog as before, so the longest stall covers the first reading and the one after
    // the reload.
    QVERIFY2(watchdog.longestStall() < 1000, qPrintable(QString::number(watchdog.longestStall())));
}

void TestDashboardTabs::periodicFindKeepsTheWindowRunning()
{
    // Names of 1,000 "a" and, pasted, "b" and 499 "a": a search that steps back over the
    // text takes time quadratic in the two.
    QJsonArray rows = manySignUps(15000);
    // Row 7000 alone contains a "b", with 300 letters after it; since ids start at 1, its username
    // is user7001.
    for (qsizetype n = 0; n < rows.size(); ++n) {
        QJsonObject record = rows[n].toObject();
        record[QStringLiteral("display_name")] =
            n == 7000 ? QString(500, u'a') + "b" + QString(300, u'a') : QString(1000, u'a');
        // Written back into the array, as the record changed above is a copy.
        rows[n] = record;
    }
    const auto tab = shownTab(QStringLiteral("approvals"), rows);
    QVERIFY(activate(*tab));
    QTest::keyClick(tab.get(), Qt::Key_F, Qt::ControlModifier);
    auto* field = tab->findChild<QLineEdit*>();
    // The reading is over before the watchdog starts, so a stall it reports comes from the search
    // itself.
    QVERIFY(foldedIn(*tab));

    LoopWatchdog watchdog;
    // insert() changes the text in one step, as pasting does, and not letter by letter like
    // findIn().
    field->insert("b" + QString(499, u'a'));
    // Cut to the find's 256 characters.
    QCOMPARE(field->text(), "b" + QString(255, u'a'));
    // The cut is what makes a match possible: "b" and 255 letters fit into the 300 that follow the
    // "b" in row 7000, while all 499 would not.
    QTRY_COMPARE(listOf(*tab)->model()->rowCount(), 1);
    QCOMPARE(rowOf(*tab, 0).data(RecordListModel::SubtitleRole).toString().left(10), QStringLiteral("@user7001 "));
    QVERIFY2(watchdog.longestStall() < 1000, qPrintable(QString::number(watchdog.longestStall())));
}

void TestDashboardTabs::aTabClosedWhileFoldingIsLeftAlone()
{
    // The tab goes while its rows are still being folded: the fold's end must find no one.
    auto tab = shownTab(QStringLiteral("approvals"), manySignUps(20000));
    QVERIFY(activate(*tab));
    QTest::keyClick(tab.get(), Qt::Key_F, Qt::ControlModifier);
    const auto* shown = qobject_cast<RecordFilterModel*>(listOf(*tab)->model());
    // Makes sure the case is really met: had the reading of the 20,000 rows ended already, closing
    // the tab would prove nothing.
    QVERIFY(shown && shown->isFolding());
    tab.reset();
    // Keeps the event loop running, so that a result still on its way from the worker is delivered
    // now, with the tab gone, and not after the test.
    QTest::qWait(500);
}

// Once rows are filtered, a row's place on screen and its place in the records differ. Button, key
// and menu must each act on the record shown: Bea is the second row found but the fourth record.
void TestDashboardTabs::actionsActOnTheFoundRows()
{
    const auto tab = shownTab(QStringLiteral("approvals"), records(R"([
        {"id": 1, "display_name": "Ann"}, {"id": 2, "display_name": "Ben"},
        {"id": 3, "display_name": "Cleo"}, {"id": 4, "display_name": "Bea"}
    ])"));
    ActionSpy approved(*tab, dashboard_tabs::Approve);
    ActionSpy denied(*tab, dashboard_tabs::Deny);
    QVERIFY(findIn(*tab, QStringLiteral("b")));
    QCOMPARE(shownTitles(*tab), (QStringList{"Ben", "Bea"}));

    // The button on the second row shown.
    QToolButton* approve = buttonNamed(*tab, QStringLiteral("Approve Bea"));
    QVERIFY(approve);
    // Cleo was in the third row and is filtered out, so no button may remain for her.
    QVERIFY(!buttonNamed(*tab, QStringLiteral("Approve Cleo")));
    // The find moved the rows: a press counts once they have settled.
    waitForRowsToSettle();
    QTest::mouseClick(approve, Qt::LeftButton);
    // Id 4 shows that the row was traced back to its record; the second record of the list would
    // have been id 2.
    QCOMPARE(approved, (QList<QVariantList>{{QStringLiteral("4"), QStringLiteral("Bea")}}));

    // The key on the first row shown.
    QListView* list = listOf(*tab);
    list->setFocus();
    list->setCurrentIndex(rowOf(*tab, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(denied, (QList<QVariantList>{{QStringLiteral("2"), QStringLiteral("Ben")}}));

    // The menu of the second row shown.
    list->setCurrentIndex(rowOf(*tab, 1));
    QContextMenuEvent fromKeys(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(list, &fromKeys);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = openMenu()));
    QAction* deny = menuItem(*menu, QStringLiteral("Deny Bea"));
    QVERIFY(deny);
    deny->trigger();
    menu->close();
    QCOMPARE(denied.size(), 2);
    QCOMPARE(denied.at(1).at(0).toString(), QStringLiteral("4"));
}

// As with a reload, a find can move another record under a button that is being held down, and
// letting go must then do nothing.
void TestDashboardTabs::aPressHeldThroughAFindDoesNothing()
{
    const auto tab = shownTab(QStringLiteral("locks"), records(R"([
        {"file_id": 5, "filename": "a.txt"}, {"file_id": 6, "filename": "b.txt"}
    ])"));
    ActionSpy broken(*tab, dashboard_tabs::BreakLock);
    // Taken before the find and kept through it, because the release has to go to the button that
    // got the press.
    QToolButton* button = buttonNamed(*tab, QStringLiteral("Break lock on a.txt"));
    QVERIFY(button);
    QTest::mousePress(button, Qt::LeftButton);
    // The find puts b.txt in that row before the button is let go.
    QVERIFY(findIn(*tab, QStringLiteral("b.")));
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(broken.size(), 0);
    // The held button now names the other lock, which is the very change the ignored release is
    // about.
    QCOMPARE(button->accessibleName(), QStringLiteral("Break lock on b.txt"));
}

// An empty view has two reasons with two texts: "No matches" when the find leaves nothing of a
// list that has rows, and the tab's own text when there are no records. The check mark goes with
// the second alone.
void TestDashboardTabs::noMatchesOnlyWhenTheListHasRows()
{
    const auto tab = shownTab(QStringLiteral("approvals"), manySignUps(3));
    QVERIFY(findIn(*tab, QStringLiteral("nobody")));
    auto* empty = tab->findChild<QLabel*>(QStringLiteral("approvalsEmpty"));
    QVERIFY(empty->isVisible());
    QVERIFY(!listOf(*tab)->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("No matches"));
    // The mark is recognised by its text, as the label is not known here by a name.
    auto isMark = [](const QLabel* label) { return label->text() == QStringLiteral("✅"); };
    for (const QLabel* label : tab->findChildren<QLabel*>())
        QVERIFY(!isMark(label) || !label->isVisible());

    // An empty list says so, find or not.
    setRecords(*tab, QJsonArray());
    // The find still holds "nobody" at this point, and yet the tab's own text wins, because there
    // is nothing to search.
    QCOMPARE(empty->text(), QStringLiteral("No pending approvals"));
    bool markShown = false;
    for (const QLabel* label : tab->findChildren<QLabel*>())
        markShown = markShown || (isMark(label) && label->isVisible());
    QVERIFY(markShown);

    // With records back and the find still on, the view returns to "No matches" and not to the
    // full list.
    setRecords(*tab, manySignUps(3));
    QVERIFY(listOf(*tab)->isVisible() == false);
    QCOMPARE(empty->text(), QStringLiteral("No matches"));
    // The focus is still in the find field, so Escape closes the bar, and the list comes back
    // without a reload.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(listOf(*tab)->isVisible());
}

// Supplies main() with an application object, which the widgets need before the first of them is
// made. The generated file below it is included because the test class with Q_OBJECT is declared
// in a source file and not in a header.
QTEST_MAIN(TestDashboardTabs)
#include "test_dashboard_tabs.moc"
