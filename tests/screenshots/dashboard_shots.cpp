/*
 * Drives a DashboardScreen against a scripted FakeHub and hands each look to the ShotWriter under
 * its own file name. A fresh screen per reply set is written tab by tab first; after that one
 * filled screen goes through loading, focus, hover, the dialogs and the eject, so each of those
 * steps starts from what the step before left on it. Replies are put on the hub before a screen or
 * a refresh asks for them, and a held path keeps its request open so that a passing state can be
 * drawn. A wait that runs out warns and lets the run go on.
 */
#include "shots.h"

#include "fixtures/all_widgets.h"
#include "fixtures/fake_hub.h"
#include "fixtures/typing.h"

#include "features/dashboard/dashboard_screen.h"
#include "services/api_service.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabBar>
#include <QTest>

namespace {

// Served with the filled and the empty lists alike, so an empty dashboard is that of a running hub
// without records, not that of a failed load.
const char* const kHealth = R"({"status":"ok","hubInitialized":true,"connectedUsers":3,"inviteCode":"SELV-2025"})";
const char* const kPending = R"json({"pending":[
    {"id":4,"display_name":"Lena Fischer","username":"lena","created_at":"2025-03-14 09:12:44"},
    {"id":5,"display_name":"Tomás Silva","username":"tomas","created_at":"2025-03-14 10:07:02"},
    {"id":6,"display_name":"Aiko Tanaka","username":"aiko","created_at":"2025-03-14 10:40:31"}]})json";
const char* const kUsers = R"json({"users":[
    {"id":1,"display_name":"Administrator","username":"admin","role":"admin","file_count":0},
    {"id":2,"display_name":"Maya Okafor","username":"maya","role":"user","file_count":12},
    {"id":3,"display_name":"Jonas Weber","username":"jonas","role":"user","file_count":3},
    {"id":7,"display_name":"Priya Raman","username":"priya","role":"user","file_count":1}]})json";
// "Site photos.zip" is 5 x 1024 x 1024 x 1024 = 5368709120 bytes, more than the 4294967295 a
// 32-bit unsigned number holds, so the picture also shows whether a size survives on its way to
// the row.
const char* const kFiles = R"json({"files":[
    {"id":1,"filename":"Quarterly report.docx","owner_name":"Maya Okafor","file_size":1843200,"is_locked":1},
    {"id":2,"filename":"Budget 2025.xlsx","owner_name":"Jonas Weber","file_size":48213,"is_locked":1},
    {"id":3,"filename":"Meeting notes.txt","owner_name":"Priya Raman","file_size":1280,"is_locked":0},
    {"id":4,"filename":"Site photos.zip","owner_name":"Maya Okafor","file_size":5368709120,"is_locked":0}]})json";
// Holds the same two files that kFiles marks as locked, ids 1 and 2; change both lists together or
// the Files and Locks tabs tell different stories.
const char* const kLocks = R"json({"locks":[
    {"file_id":1,"filename":"Quarterly report.docx","locked_by_name":"Priya Raman","duration_minutes":47},
    {"file_id":2,"filename":"Budget 2025.xlsx","locked_by_name":"Maya Okafor","duration_minutes":12}]})json";
const char* const kLogs = R"json({"logs":[
    {"timestamp":"2025-03-14 11:02:10","event_type":"login_failed","description":"Failed sign-in for @jonas"},
    {"timestamp":"2025-03-14 10:58:41","event_type":"file_upload","description":"Priya Raman shared Meeting notes.txt"},
    {"timestamp":"2025-03-14 10:40:31","event_type":"user_approved","description":"Approved Aiko Tanaka (@aiko)"},
    {"timestamp":"2025-03-14 10:31:07","event_type":"file_locked","description":"Maya Okafor locked Budget 2025.xlsx"}]})json";
const char* const kUsb = R"({"connected":true,"info":{"label":"SELVANE"}})";

// Entry i names tab i of the dashboard's tab bar. The names go only into file names, so a wrong
// order would not fail: it would label the pictures wrongly.
const QStringList kTabNames{QStringLiteral("approvals"), QStringLiteral("users"), QStringLiteral("files"),
                            QStringLiteral("locks"), QStringLiteral("logs")};

// Scripts the seven replies one load asks for. `filled` decides on the five lists only; a screen
// that is already open shows the new set with its next load.
void serve(FakeHub& hub, bool filled)
{
    using namespace dashboard_load;
    hub.setReply(health, {200, kHealth});
    // Without records the reply still has its key with an empty array, so the list counts as
    // loaded and empty.
    hub.setReply(pending, {200, filled ? kPending : R"({"pending":[]})"});
    hub.setReply(users, {200, filled ? kUsers : R"({"users":[]})"});
    hub.setReply(files, {200, filled ? kFiles : R"({"files":[]})"});
    hub.setReply(locks, {200, filled ? kLocks : R"({"locks":[]})"});
    hub.setReply(logs, {200, filled ? kLogs : R"({"logs":[]})"});
    hub.setReply(usb, {200, kUsb});
}

// Runs the event loop until the condition holds or qWaitFor's default five seconds are over. The
// condition is called again and again, so it must only read; `what` names the missing state in the
// warning.
template <typename Condition>
void waitFor(Condition condition, const char* what)
{
    if (!QTest::qWaitFor(condition))
        qWarning("Dashboard shots: no %s", what);
    // The condition tells of state, not of pixels: the extra 50 ms let the layout and the repaints
    // that follow it run before a picture is taken.
    QTest::qWait(50);
}

void waitLoaded(const DashboardScreen& screen)
{
    // The flag is read at once, so a load that has not raised it yet would pass for a finished
    // one. Call this after the load was started.
    waitFor([&] { return !screen.state().isLoading; }, "end of the load");
}

void waitForDialog()
{
    waitFor([] { return openDialog<QDialog>() != nullptr; }, "dialog");
}

void click(DashboardScreen& screen, const QString& button)
{
    // `button` is an object name that must exist under the screen, as the result is used
    // unchecked. click() needs no pointer position, and on a disabled button it does nothing.
    screen.findChild<QAbstractButton*>(button)->click();
    QTest::qWait(50);
}

// Writes the dashboard with the dialog it has open.
QDialog& writeDialog(const ShotWriter& write, const QString& name, QWidget& screen)
{
    // The click that asks for a dialog can return before the dialog is up, so its presence is
    // awaited before it is fetched.
    waitForDialog();
    QDialog* dialog = openDialog<QDialog>();
    // The screen is written and not the dialog, because the dialog is drawn inside it. The dialog
    // is handed back still open, so that the caller can fill it in or dismiss it.
    write(name, screen);
    return *dialog;
}

// Writes the dialog the dashboard has open, then dismisses it.
void writeOpenDialog(const ShotWriter& write, const QString& name, QWidget& screen)
{
    // reject() is the answer "no": a confirmation written here is declined, and the steps after it
    // find the dashboard unchanged. The short wait lets the code that awaits the dialog finish
    // before the next click.
    writeDialog(write, name, screen).reject();
    QTest::qWait(20);
}

// The change-password dialog empty, then with a failed check and busy.
void writeChangePassword(const ShotWriter& write, DashboardScreen& screen)
{
    click(screen, QStringLiteral("changePasswordButton"));
    QDialog& dialog = writeDialog(write, QStringLiteral("dashboard_change_password_empty"), screen);
    typeInto(dialog, QStringLiteral("currentPasswordField"), QStringLiteral("old-pass"));
    typeInto(dialog, QStringLiteral("newPasswordField"), QStringLiteral("abc"));
    typeInto(dialog, QStringLiteral("confirmPasswordField"), QStringLiteral("abc"));
    // The dashboard's button that opens this dialog has the same object name, so the search starts
    // at the dialog; from the screen it could find the other one.
    auto* change = dialog.findChild<QAbstractButton*>(QStringLiteral("changePasswordButton"));
    change->click();
    writeDialog(write, QStringLiteral("dashboard_change_password_error"), screen);
    // Both fields get the same letter, so they still agree. Added to the abc left in them it makes
    // abcd, which passes the check that abc failed, and the second click sends the request.
    typeInto(dialog, QStringLiteral("newPasswordField"), QStringLiteral("d"));
    typeInto(dialog, QStringLiteral("confirmPasswordField"), QStringLiteral("d"));
    change->click();
    writeOpenDialog(write, QStringLiteral("dashboard_change_password_busy"), screen);
}

// Many sign-ups at once: the bar over eight selected, the question before denying them,
// a run under way, and its notice with one that failed.
void writeBulk(const ShotWriter& write, FakeHub& hub, ApiService& api)
{
    const QStringList names{"Lena Fischer", "Tomás Silva", "Aiko Tanaka", "Noah Becker",
                            "Ines Duarte",  "Omar Haddad", "Sofia Rossi", "Jun Park"};
    QJsonArray pending;
    for (int i = 0; i < names.size(); ++i) {
        // The first word in lower case: "Lena Fischer" gives "lena".
        const QString username = names[i].section(u' ', 0, 0).toLower();
        // Ids run from 10 to 17 and the times from 09:10:05 to 09:38:05 in steps of four minutes;
        // the minute has two digits for all eight, so every timestamp stays well formed.
        pending.append(QJsonObject{{"id", 10 + i},
                                   {"display_name", names[i]},
                                   {"username", username},
                                   {"created_at", QStringLiteral("2025-03-14 09:%1:05").arg(10 + i * 4)}});
        hub.setReply(QStringLiteral("/api/auth/approve/%1").arg(10 + i), {200, R"({"success":true})"});
        hub.hold(QStringLiteral("/api/auth/approve/%1").arg(10 + i));
    }
    // Replaces the success the loop gave to id 15, which is 10 + 5 and so Omar Haddad: one of the
    // eight approvals is refused.
    hub.setReply(QStringLiteral("/api/auth/approve/15"), {409, R"({"error":"User 15 is not pending"})"});
    hub.setReply(dashboard_load::pending, {200, QJsonDocument(QJsonObject{{"pending", pending}}).toJson()});
    // A dashboard of its own, made once the replies are in place, so that its first load already
    // brings the eight sign-ups.
    DashboardScreen screen(api);
    waitLoaded(screen);
    auto* list = screen.findChild<QAbstractItemView*>(QStringLiteral("approvalsList"));
    waitFor([&] { return list->isVisible() && list->model()->rowCount() == names.size(); }, "sign-ups");
    list->setFocus();
    list->selectAll();
    QTest::qWait(450);
    write(QStringLiteral("dashboard_bulk_bar"), screen);

    click(screen, QStringLiteral("denySelectedButton"));
    // The question is declined, which leaves all eight sign-ups for the approval run below.
    writeOpenDialog(write, QStringLiteral("dashboard_bulk_deny_confirm"), screen);

    QTest::qWait(450);
    click(screen, QStringLiteral("approveSelectedButton"));
    waitFor([&] { return hub.held().size() == 4; }, "run's requests");
    for (int i = 0; i < 3; ++i)
        hub.releaseAt(0);
    // Eight approvals with four out at a time: releasing three leaves one held, and the run sends
    // three more to be back at four. The picture then has 3 answered, 4 under way and 1 not yet
    // sent.
    waitFor([&] { return hub.held().size() == 4; }, "run's next requests");
    write(QStringLiteral("dashboard_bulk_progress"), screen);
    hub.release();
    waitFor([&] { return screen.findChild<QWidget*>(QStringLiteral("toast"))->isVisible(); }, "run's notice");
    write(QStringLiteral("dashboard_bulk_notice"), screen);
}

} // namespace

void renderDashboardShots(const ShotWriter& write)
{
    // Declared before the service and the screens, so destroyed after them: requests that are
    // still open end on the client's side while the hub exists.
    FakeHub hub;
    hub.setReply(QStringLiteral("/api/admin/safe-eject"), {200, R"({"success":true})"});
    // Never answered: the dialog stays busy.
    hub.setReply(QStringLiteral("/api/auth/change-password"), {.neverAnswer = true});
    ApiService api(hub.baseUrl());
    api.setToken(QStringLiteral("shots"));

    // Each set gets a new screen, so nothing of the filled one shows in the empty one. Two sets of
    // five tabs make ten pictures, such as dashboard_screen_users_empty.
    for (const bool filled : {true, false}) {
        serve(hub, filled);
        DashboardScreen screen(api);
        waitLoaded(screen);
        auto* tabs = screen.findChild<QTabBar*>(QStringLiteral("dashboardTabs"));
        for (int i = 0; i < kTabNames.size(); ++i) {
            tabs->setCurrentIndex(i);
            write(QStringLiteral("dashboard_screen_%1_%2")
                      .arg(kTabNames[i], filled ? QStringLiteral("filled") : QStringLiteral("empty")),
                  screen);
        }
    }

    serve(hub, true);
    DashboardScreen screen(api);
    waitLoaded(screen);

    // The load cannot end while its health request is held, which keeps isLoading up for the
    // picture. The hold has to come off before waitLoaded, or that wait would run out.
    hub.hold(dashboard_load::health);
    click(screen, QStringLiteral("refreshButton"));
    write(QStringLiteral("dashboard_loading"), screen);
    hub.release();
    waitLoaded(screen);

    // The hub gone: the lists of the last load, and the offer to start the hub again.
    {
        // Hub, service and screen of its own, so that the broken connection does not touch the
        // screen the later steps go on with.
        FakeHub gone;
        ApiService goneApi(gone.baseUrl());
        goneApi.setToken(QStringLiteral("shots"));
        serve(gone, true);
        DashboardScreen unreachable(goneApi);
        waitLoaded(unreachable);
        unreachable.offerHubStart(BootConfig{});
        // Set only after a good first load. The reply breaks off inside its body, so the refresh
        // meets a failed transfer and not an error status.
        gone.setReply(dashboard_load::health, {.abortMidBody = true});
        click(unreachable, QStringLiteral("refreshButton"));
        // Before the refresh gets going isLoading is still false, and hubReachable can fall before
        // the load is over; only both together mean that the failed load has ended.
        waitFor([&] { return !unreachable.state().hubReachable && !unreachable.state().isLoading; }, "unreachable hub");
        // After the notice of the failed load.
        QTest::qWait(3100);
        write(QStringLiteral("dashboard_hub_not_reachable"), unreachable);
    }

    auto* tabs = screen.findChild<QTabBar*>(QStringLiteral("dashboardTabs"));
    // The Users tab: the focus, hover and delete steps below need its list and its delete button.
    tabs->setCurrentIndex(1);
    QTest::qWait(50);
    // The focus mark of each kind of control; the tab bar's as a click leaves it.
    for (const auto& [control, reason] :
         {std::pair{"developerInfoButton", Qt::TabFocusReason}, std::pair{"dashboardTabs", Qt::MouseFocusReason},
          std::pair{"deleteUserButton", Qt::TabFocusReason}, std::pair{"refreshButton", Qt::TabFocusReason}}) {
        screen.findChild<QWidget*>(QString::fromLatin1(control))->setFocus(reason);
        QTest::qWait(20);
        write(QStringLiteral("dashboard_focus_%1").arg(QString::fromLatin1(control)), screen);
    }
    // The pointer over a tab, then over a row of the focused list beside its current row
    // and over that row.
    QTest::mouseMove(tabs, tabs->tabRect(2).center());
    write(QStringLiteral("dashboard_hover_tab"), screen);
    screen.activateWindow();
    if (!QTest::qWaitForWindowActive(&screen))
        qWarning("the dashboard's window did not become active: its focused rows may show unfocused");
    auto* users = screen.findChild<QAbstractItemView*>(QStringLiteral("usersList"));
    users->setFocus(Qt::TabFocusReason);
    users->setCurrentIndex(users->model()->index(1, 0));
    for (const int row : {2, 1}) {
        const QPoint at = users->visualRect(users->model()->index(row, 0)).center();
        // Sent by hand to the viewport, which is where an item view takes its hover events.
        // visualRect is in the viewport's coordinates already, so `at` is mapped only for the
        // global position.
        QHoverEvent hover(QEvent::HoverMove, at, users->viewport()->mapToGlobal(at), at);
        QCoreApplication::sendEvent(users->viewport(), &hover);
        write(QStringLiteral("dashboard_hover_row_%1").arg(row), screen);
    }
    screen.findChild<QAbstractButton*>(QStringLiteral("deleteUserButton"))->click();
    writeOpenDialog(write, QStringLiteral("dashboard_confirm_delete_user"), screen);

    click(screen, QStringLiteral("safeEjectButton"));
    writeOpenDialog(write, QStringLiteral("dashboard_confirm_safe_eject"), screen);

    click(screen, QStringLiteral("developerInfoButton"));
    QDialog& info = writeDialog(write, QStringLiteral("dashboard_developer_info"), screen);
    // The keyboard focus on a link row.
    info.findChild<QWidget*>(QStringLiteral("linkRow_Telegram"))->setFocus(Qt::TabFocusReason);
    writeOpenDialog(write, QStringLiteral("dashboard_developer_info_focus_row"), screen);
    writeChangePassword(write, screen);
    renderUpdateShots(write, screen);
    // Leaves the eight sign-ups and the approve replies on the shared hub, so a load after this
    // call gets those and no longer the three of kPending.
    writeBulk(write, hub, api);

    // Only the delivery is held; the success scripted at the start still stands. isEjecting
    // therefore lasts for the picture and ends after release().
    hub.hold(QStringLiteral("/api/admin/safe-eject"));
    click(screen, QStringLiteral("safeEjectButton"));
    waitForDialog();
    openDialog<QDialog>()->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
    QTest::qWait(50);
    write(QStringLiteral("dashboard_ejecting"), screen);
    hub.release();
    waitFor([&] { return !screen.state().isEjecting; }, "end of the eject");
    write(QStringLiteral("dashboard_usb_overlay_with_toast"), screen);
    // The same wait as after the failed load: the next picture has the overlay without the notice.
    QTest::qWait(3100);
    write(QStringLiteral("dashboard_usb_overlay"), screen);
}
