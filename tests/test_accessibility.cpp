// Reads every screen and dialog the way assistive technology does, through Qt's
// accessibility interfaces, and works it with the keyboard alone.
#include "fixtures/fake_hub.h"
#include "fixtures/recording_launcher.h"
#include "fixtures/typing.h"

#include "core/coro.h"
#include "core/settings.h"
#include "dialogs/change_password_dialog.h"
#include "dialogs/social_links_dialog.h"
#include "dialogs/update_dialog.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/login/login_screen.h"
#include "features/splash/boot_state.h"
#include "features/splash/splash_view.h"
#include "services/api_service.h"
#include "shell/admin_shell.h"
#include "ui/busy_button.h"
#include "ui/confirm_dialog.h"
#include "ui/icons.h"
#include "ui/modal.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QSize kDefaultWindow(1280, 720);
const QString kLogin = QStringLiteral("/api/auth/login");
const QString kChangePassword = QStringLiteral("/api/auth/change-password");

// What the states are built against: a hub that takes the forms' requests and
// never answers, so that a form sent in a builder stays busy.
struct Env {
    // Declared before `api`, whose initialiser reads the hub's address: members are built in the
    // order of their declaration. They are destroyed in reverse, so the service goes before the
    // hub it talks to.
    FakeHub hub;
    ApiService api{hub.baseUrl()};

    Env()
    {
        // A builder or test that wants an answer sets another reply for the same path before it
        // sends the form, as login_refused_four_lines does.
        hub.setReply(kLogin, {.neverAnswer = true});
        hub.setReply(kChangePassword, {.neverAnswer = true});
    }
};

// Lays out and layouts' follow-ups (scroll bars) done before anything is read.
void settle()
{
    // Delivers the waiting layout requests first, then handles the events they lead to. This is
    // one pass and no wait: what a timer or a reply brings later needs qWaitFor or a QTRY macro.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

// A screen fills the console's default window; a dialog takes its own size.
template <class W>
std::unique_ptr<QWidget> shown(std::unique_ptr<W> widget)
{
    // Takes the widget over and gives it back as a plain QWidget. A caller that needs the concrete
    // type afterwards keeps a raw pointer from before the move, as update() does.
    if (qobject_cast<QDialog*>(widget.get()))
        widget->adjustSize();
    else
        widget->resize(kDefaultWindow);
    widget->show();
    // The checks that need the focus verify it themselves.
    (void)QTest::qWaitForWindowActive(widget.get());
    settle();
    return widget;
}

// Null when no descendant has both the name and the type W; the root itself is not looked at. Most
// callers use the result at once, so a renamed object shows up as a crash and not as a failed
// check.
template <class W = QWidget>
W* find(const QWidget& root, const char* objectName)
{
    return root.findChild<W*>(QString::fromLatin1(objectName));
}

// Clicks and waits until `done` holds.
void click(QWidget& root, const char* button, bool (*done)(const QWidget&))
{
    // `done` is a plain function pointer, so it can capture nothing and reads all it needs from
    // the root. The wait's result is dropped: if the state does not come within the default five
    // seconds, noticing it is left to the caller's checks.
    QTest::mouseClick(find<QAbstractButton>(root, button), Qt::LeftButton);
    (void)QTest::qWaitFor([&root, done] { return done(root); });
    settle();
}

bool loginErrorShown(const QWidget& root)
{
    return find(root, "loginError")->isVisible();
}

bool loginErrorGone(const QWidget& root)
{
    return !loginErrorShown(root);
}

// A sign-in under way disables its button, so the button's state tells of the busy form without
// looking at the request.
bool signInBusy(const QWidget& root)
{
    return !find(root, "signInButton")->isEnabled();
}

// True for either result of a press: the form's own check failed and the error line is up, or the
// request is out and the button is disabled. That lets sendChange serve the refused "abc" and the
// accepted "abcd" alike.
bool changeChecked(const QWidget& root)
{
    return find(root, "changePasswordError")->isVisible() || !find(root, "changePasswordButton")->isEnabled();
}

std::unique_ptr<QWidget> splash(const QString& status, double progress, bool failed)
{
    AdminSplashScreenState state;
    state.statusText = status;
    state.downloadProgress = progress;
    state.bootFailed = failed;
    auto view = std::make_unique<SplashView>();
    // Puts the entrance at its end, so that a check does not meet a half-drawn view.
    view->setEntrance(1.0);
    view->display(state);
    return shown(std::move(view));
}

std::unique_ptr<QWidget> login(Env& env)
{
    return shown(std::make_unique<LoginScreen>(env.api, [](const QString&) {}));
}

// `done` picks the state to wait for: signInBusy while the hub stays silent, loginErrorShown once
// a refusal is scripted. The reply must be in place before this call, because it sends the form.
std::unique_ptr<QWidget> loginSent(Env& env, bool (*done)(const QWidget&))
{
    std::unique_ptr<QWidget> screen = login(env);
    typeInto(*screen, QStringLiteral("usernameField"), QStringLiteral("admin"));
    typeInto(*screen, QStringLiteral("passwordField"), QStringLiteral("wrong"));
    click(*screen, "signInButton", done);
    return screen;
}

std::unique_ptr<QWidget> changePassword(Env& env)
{
    return shown(std::make_unique<ChangePasswordDialog>(env.api));
}

// The same text goes into both new fields, so they always agree and only the new password itself
// decides: "abc" is stopped by the form's check, "abcd" gets through and is sent.
void sendChange(QWidget& root, const QString& newPassword)
{
    typeInto(root, QStringLiteral("currentPasswordField"), QStringLiteral("old-pass"));
    typeInto(root, QStringLiteral("newPasswordField"), newPassword);
    typeInto(root, QStringLiteral("confirmPasswordField"), newPassword);
    click(root, "changePasswordButton", changeChecked);
}

std::unique_ptr<QWidget> changePasswordSent(Env& env, const QString& newPassword)
{
    std::unique_ptr<QWidget> dialog = changePassword(env);
    sendChange(*dialog, newPassword);
    return dialog;
}

// A dashboard whose hub has a row in every list; `usb` is the USB status reply.
// With `loading` its first load stays under way.
std::unique_ptr<QWidget>
dashboard(Env& env, const QByteArray& usb = R"({"connected":true,"info":{}})", bool loading = false,
          const QByteArray& health = R"({"hubInitialized":true,"connectedUsers":2,"inviteCode":"SELV-2025"})")
{
    // One record per list, so that each tab has a row with its buttons. Tests that need other
    // lists script them afterwards and press refresh.
    const std::pair<const char*, QByteArray> replies[] = {
        {"/api/health", health},
        {"/api/auth/pending", R"({"pending":[{"id":4,"display_name":"Lena Fischer","username":"lena"}]})"},
        {"/api/admin/users", R"({"users":[{"id":2,"display_name":"Maya Okafor","username":"maya","file_count":3}]})"},
        {"/api/admin/files/all", R"({"files":[{"id":1,"filename":"report.docx","file_size":1280,"is_locked":1}]})"},
        {"/api/admin/locks", R"({"locks":[{"file_id":1,"filename":"report.docx","locked_by_name":"Maya Okafor"}]})"},
        {"/api/admin/logs",
         R"({"logs":[{"timestamp":"2025-03-14 10:40:31","event_type":"user_approved","description":"Approved"}]})"},
        {"/api/admin/usb-status", usb},
    };
    for (const auto& [path, body] : replies)
        env.hub.setReply(QString::fromLatin1(path), {200, body});
    // The hold must be in place before the screen below sends its first request, or the load could
    // end and the loading state be missed.
    if (loading)
        env.hub.hold(QStringLiteral("/api/health"));
    auto screen = std::make_unique<DashboardScreen>(env.api);
    // The wait needs the concrete type for state(), and the unique_ptr itself is moved into
    // shown() below. Waiting comes first, so the screen is shown with its load already over.
    const DashboardScreen* view = screen.get();
    if (!loading)
        (void)QTest::qWaitFor([view] { return !view->state().isLoading; });
    return shown(std::move(screen));
}

bool downloading(const QWidget& root)
{
    return find(root, "updateProgressBar")->isVisible();
}

// The update dialog in its offer; when `started`, in its progress display, and with
// `ticks` of it run.
std::unique_ptr<QWidget> update(bool forced, bool started = false, int ticks = 0)
{
    // Ticks only when told, so that the state is the one named.
    Timings timings;
    timings.updateProgressTick = std::chrono::hours(1);
    auto dialog = std::make_unique<UpdateDialog>(UpdateOffer{QStringLiteral("2.0.0"),
                                                             QStringLiteral("https://updates.example/admin-2.0.msi"),
                                                             QStringLiteral("Faster lists and a safer eject."), forced},
                                                 nullptr, timings);
    // A press outside the card dismisses an ordinary offer but not a forced one; updateOver() sets
    // the same rule.
    dialog->setBarrierDismissible(!forced);
    // Kept because shown() returns only a QWidget, while the ticks below need the dialog's state.
    // The pointer stays good as long as `root` owns the dialog.
    UpdateDialog* raw = dialog.get();
    std::unique_ptr<QWidget> root = shown(std::move(dialog));
    if (started)
        click(*root, "downloadButton", downloading);
    // The table runs 9 ticks for a download still under way and 20 for a finished one. Without
    // `started` no tick should be asked for, as there is no download to advance.
    for (int i = 0; i < ticks; ++i)
        raw->state().advance();
    settle();
    return root;
}

// The two confirmations as the dashboard asks them.
std::unique_ptr<ConfirmDialog> deleteConfirmation(QWidget* parent)
{
    return std::make_unique<ConfirmDialog>(
        QStringLiteral("Delete User"), QStringLiteral("Delete Maya Okafor? This cannot be undone."),
        QStringLiteral("Delete"), palette::danger, parent, ConfirmDialog::Emphasis::Text);
}

std::unique_ptr<ConfirmDialog> ejectConfirmation(QWidget* parent)
{
    return std::make_unique<ConfirmDialog>(QStringLiteral("💾 Safe Eject"),
                                           QStringLiteral("This will flush all cached data to the USB drive."),
                                           QStringLiteral("Eject USB"), palette::warning, parent);
}

// The screens and dialogs in their main states; every check of the table runs over
// every row. To add one, append {"name", builder}: the builder makes the screen or
// dialog, shows it with shown() (a screen at 1280 x 720, a dialog at its own size)
// and brings it into its state as a user would, with clicks and keys, against the
// Env's fake hub (script its replies with env.hub.setReply). Add the ligature words
// of any new icon to iconWords() below.
struct ScreenCase {
    const char* name;
    // A function pointer and not std::function: the builders capture nothing, and what they need
    // comes through Env. It also lets login and changePassword stand in the table by name.
    std::unique_ptr<QWidget> (*build)(Env&);
};

// Tests get a row by its index, but some names are used in code too:
// busyButtonKeepsItsNameAndSaysBusy looks up login_empty and change_password_empty, and
// theMinimumWindowHoldsEveryScreen makes an exception for login_refused_four_lines. Renaming one
// of these means changing it there as well.
const ScreenCase kScreens[] = {
    {"splash_starting", [](Env&) { return splash(QStringLiteral("Connecting to hub... (3/20)"), -1.0, false); }},
    {"splash_download", [](Env&) { return splash(QStringLiteral("Downloading Node.js (LTS)..."), 0.42, false); }},
    {"splash_download_done", [](Env&) { return splash(QStringLiteral("Downloading Node.js (LTS)..."), 1.0, false); }},
    {"splash_failed",
     [](Env&) { return splash(QStringLiteral("Server not reachable — check connection"), -1.0, true); }},
    {"login_empty", login},
    {"login_check_failed",
     [](Env& env) {
         std::unique_ptr<QWidget> screen = login(env);
         // Both fields are empty, so the form refuses by itself. The error comes although the hub
         // is set never to answer a sign-in.
         click(*screen, "signInButton", loginErrorShown);
         return screen;
     }},
    {"login_busy", [](Env& env) { return loginSent(env, signInBusy); }},
    {"login_refused_four_lines",
     [](Env& env) {
         // Takes the place of Env's silent reply, so it has to come before loginSent. The length
         // of the text matters: it gives the sign-in page its tallest error line, and a shorter
         // one would no longer test that.
         env.hub.setReply(kLogin, {423, R"({"error":"This account is locked after too many failed sign-in )"
                                        R"(attempts from this address. Wait fifteen minutes, then try again, )"
                                        R"(or ask whoever runs this hub to unlock the account sooner. Every )"
                                        R"(attempt is logged."})"});
         return loginSent(env, loginErrorShown);
     }},
    {"social_links_dialog", [](Env&) { return shown(std::make_unique<SocialLinksDialog>()); }},
    {"change_password_empty", changePassword},
    {"change_password_check_failed", [](Env& env) { return changePasswordSent(env, QStringLiteral("abc")); }},
    {"change_password_busy", [](Env& env) { return changePasswordSent(env, QStringLiteral("abcd")); }},
    {"dashboard_loading", [](Env& env) { return dashboard(env, R"({"connected":true,"info":{}})", true); }},
    {"dashboard_loaded", [](Env& env) { return dashboard(env); }},
    {"dashboard_find_open",
     [](Env& env) {
         std::unique_ptr<QWidget> screen = dashboard(env);
         // The keys go to the widget with the focus, as a user's would. The screen itself stands
         // in when nothing has the focus.
         QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : screen.get(),
                            QKeySequence::Find);
         settle();
         return screen;
     }},
    {"dashboard_usb_overlay", [](Env& env) { return dashboard(env, R"({"connected":false,"info":null})"); }},
    {"dashboard_load_failed_notice",
     [](Env& env) {
         // The second argument is the USB reply. Here it is a JSON array where the other rows give
         // an object, and the load is expected to end with the failure notice.
         std::unique_ptr<QWidget> screen = dashboard(env, "[]");
         (void)QTest::qWaitFor([&screen] { return find(*screen, "toast")->isVisible(); });
         return screen;
     }},
    {"confirm_delete_user", [](Env&) { return shown(deleteConfirmation(nullptr)); }},
    {"confirm_safe_eject", [](Env&) { return shown(ejectConfirmation(nullptr)); }},
    {"update_offer", [](Env&) { return update(false); }},
    {"update_forced", [](Env&) { return update(true); }},
    {"update_downloading", [](Env&) { return update(true, true, 9); }},
    {"update_complete", [](Env&) { return update(false, true, 20); }},
};

void addScreenRows()
{
    // Only the index travels through the data column. The builder then runs inside the test
    // function, against that row's own Env, and no screen is made for rows that are not run.
    QTest::addColumn<int>("screen");
    for (int i = 0; i < int(std::size(kScreens)); ++i)
        QTest::newRow(kScreens[i].name) << i;
}

// The Material Icons ligatures the console draws: every icons:: use and the contact
// links' icons. An icon's word read out is noise.
QStringList iconWords()
{
    QStringList words{QStringLiteral("admin_panel_settings"),
                      QStringLiteral("code"),
                      QStringLiteral("dns"),
                      QStringLiteral("error_outline"),
                      QStringLiteral("lock_outline"),
                      QStringLiteral("open_in_new"),
                      QStringLiteral("person_outline"),
                      QStringLiteral("refresh"),
                      QStringLiteral("usb"),
                      QStringLiteral("lock_open"),
                      QStringLiteral("check_circle"),
                      QStringLiteral("cancel"),
                      QStringLiteral("delete"),
                      QStringLiteral("description"),
                      QStringLiteral("system_update"),
                      QStringLiteral("download"),
                      QStringLiteral("restart_alt")};
    // "lock" and "close" are also words of the console's own names ("Break lock on
    // report.docx", "Close find"); the other icon words above catch a ligature that leaks.
    for (const ContactLink& link : Settings::current().contactLinks)
        words << link.icon;
    return words;
}

QString roleName(QAccessible::Role role)
{
    // A value outside the enum has no key and gives an empty name.
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

QString describe(QAccessibleInterface* iface)
{
    QObject* object = iface->object();
    // Rows of a list and tabs of a bar can be items without a QObject of their own; their role is
    // then all there is to tell.
    if (!object)
        return roleName(iface->role());
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(roleName(iface->role()), QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

// Every text a client can read off one element.
QStringList exposedTexts(QAccessibleInterface* iface)
{
    // Collects the five kinds of text an element can offer and, where it has a text interface, its
    // whole content. Empty ones are dropped, so an empty list means that the element is silent.
    QStringList texts;
    for (QAccessible::Text t :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help, QAccessible::Accelerator})
        texts << iface->text(t);
    if (QAccessibleTextInterface* text = iface->textInterface())
        texts << text->text(0, text->characterCount());
    texts.removeAll(QString());
    return texts;
}

// Elements a user acts on: each needs a name a screen reader can say.
bool isInteractive(QAccessibleInterface* iface)
{
    static const QList<QAccessible::Role> roles{
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::SpinBox,  QAccessible::Slider,      QAccessible::PageTab,
        QAccessible::ListItem,     QAccessible::TreeItem, QAccessible::Row,         QAccessible::Cell,
        QAccessible::Link,         QAccessible::MenuItem, QAccessible::ButtonMenu,  QAccessible::ButtonDropDown};
    // The focusable state catches a control of its own making whose role is not in the list.
    return roles.contains(iface->role()) || iface->state().focusable;
}

// Visits an element before its children. child() may give null for an index, and such a gap is
// passed over; `iface` itself must not be null.
void walk(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*)>& visit)
{
    visit(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i))
            walk(child, visit);
}

// What of the tree a screen reader would get wrong.
QStringList treeProblems(QWidget& root)
{
    // Each word is matched whole and with its case. "Delete Maya Okafor" and "Refresh" pass, a
    // lone "delete" or "refresh" is caught. The underscore counts as part of a word, so "code" is
    // not found in "qr_code".
    QList<QRegularExpression> words;
    for (const QString& word : iconWords())
        words << QRegularExpression(
            QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])").arg(QRegularExpression::escape(word)));

    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(&root), [&](QAccessibleInterface* iface) {
        // Hidden elements are read as well: an icon word in a part that is not shown now would be
        // read out later.
        const QStringList texts = exposedTexts(iface);
        for (const QString& text : texts) {
            for (const QRegularExpression& word : words)
                if (text.contains(word))
                    problems << describe(iface) + QStringLiteral(" reads the icon word in \"%1\"").arg(text);
        }
        // An icon not in the list above still shows itself by its font.
        auto* widget = qobject_cast<QWidget*>(iface->object());
        if (widget && widget->font().family() == icons::kFamily && !texts.isEmpty())
            problems << describe(iface)
                            + QStringLiteral(" is drawn in the icon font and reads \"%1\"").arg(texts.join(u'|'));
        // Unlike the icon checks, this one lets hidden elements off: a control nobody can reach at
        // the moment needs no name yet. Blanks alone do not count as a name.
        if (!iface->state().invisible && isInteractive(iface) && iface->text(QAccessible::Name).trimmed().isEmpty())
            problems << describe(iface) + QStringLiteral(" has no name");
    });
    return problems;
}

// The elements that say they have the keyboard focus, and whether each is the focused
// widget or an item of it (a tab of the focused bar, a row of the focused list).
QStringList focusedElements(QWidget& root)
{
    const QWidget* focus = QApplication::focusWidget();
    QStringList focused;
    walk(QAccessible::queryAccessibleInterface(&root), [&](QAccessibleInterface* iface) {
        if (!iface->state().focused)
            return;
        // An item without an object is judged by its parent, so a tab counts as its bar and a row
        // as its list when compared with the focus widget.
        const QObject* owner = iface->object() ? iface->object() : iface->parent()->object();
        // tabReachesEveryControl looks for this suffix with endsWith(), so the wording has to be
        // the same in both places.
        focused << describe(iface) + (owner == focus ? QString() : QStringLiteral(" (not the focus)"));
    });
    return focused;
}

// The controls a keyboard user must be able to reach.
QList<QWidget*> focusableControls(const QWidget& root)
{
    QList<QWidget*> controls;
    const QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // A widget with a focus proxy is left out, since its focus goes to the proxy, which is met in
    // the list by itself. The order is that of the object tree, not of the Tab key: use the result
    // as a set.
    for (QWidget* w : widgets)
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            controls << w;
    return controls;
}

QString names(const QList<QWidget*>& widgets)
{
    QStringList list;
    for (const QWidget* w : widgets)
        list << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    return list.join(QStringLiteral(", "));
}

// Tab from the focus (or into the window) until `target` has the focus; false when
// the focus went round without reaching it.
bool tabTo(QWidget& root, QWidget* target, int controlCount)
{
    // With no focus in the window there is no widget to send the key to, so the first Tab goes to
    // the root and brings the focus in.
    if (!QApplication::focusWidget())
        QTest::keyClick(&root, Qt::Key_Tab);
    // The focus is compared before each press, so a target that has it already costs none. With 5
    // controls there are up to 7 looks, enough to come round to a control just behind the start,
    // and the limit ends the loop if the target is not in the chain.
    for (int i = 0; i <= controlCount + 1; ++i) {
        QWidget* current = QApplication::focusWidget();
        // A lost focus ends the search with false, as there is no widget left to send the next Tab
        // to.
        if (!current || current == target)
            return current == target;
        QTest::keyClick(current, Qt::Key_Tab);
    }
    return false;
}

// The control and whatever draws its focus with it (a field draws the outline
// round its edit), with a small margin for an outline drawn outside.
QImage lookAround(QWidget& root, QWidget* control)
{
    QWidget* box = control;
    // Climbs for as long as the parent hands its focus to the widget just reached. An edit inside
    // a field that names it as focus proxy is thus widened to the whole field, where the outline
    // is drawn.
    while (box->parentWidget() && box->parentWidget()->focusProxy() == box)
        box = box->parentWidget();
    const QRect area(box->mapTo(&root, QPoint(0, 0)), box->size());
    // Grabbed from the root and not from the control, so that what the parents paint round it is
    // in the picture too. The area is three pixels larger on each side.
    return root.grab(area.adjusted(-3, -3, 3, 3)).toImage();
}

// A stand-in for the screen a dialog opens over, at the default window size.
std::unique_ptr<QWidget> screenUnder()
{
    auto screen = std::make_unique<QWidget>();
    screen->resize(kDefaultWindow);
    screen->show();
    (void)QTest::qWaitForWindowActive(screen.get());
    return screen;
}

// What the dialog's opener got when it ended, as text: a confirmation's answer, the
// change of password's outcome ("none" for no value), "closed" for a dialog without one.
using Outcome = std::shared_ptr<QString>;

// The coroutine stops at co_await and writes the text once the dialog has ended. `outcome` is
// taken by value, so the waiting coroutine shares ownership of the string; the dialog is only a
// reference and has to live until the wait is over.
QCoro::Task<> recordAnswer(ConfirmDialog& dialog, Outcome outcome)
{
    const bool confirmed = co_await dialog.ask();
    *outcome = confirmed ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<> recordChange(ChangePasswordDialog& dialog, Outcome outcome)
{
    // The optional has three results to tell apart: no value when the dialog was dismissed,
    // otherwise the bool it ended with.
    const std::optional<bool> changed = co_await dialog.run();
    *outcome = !changed ? QStringLiteral("none") : *changed ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<> recordClose(QDialog& dialog, Outcome outcome)
{
    co_await ui::showModal(dialog);
    *outcome = QStringLiteral("closed");
}

UpdateDialog* updateOver(QWidget& screen, bool forced,
                         const QString& url = QStringLiteral("https://updates.example/a.msi"))
{
    Timings timings;
    timings.updateProgressTick = std::chrono::hours(1);
    // The screen is the dialog's parent and deletes it, so the raw pointer must not be deleted by
    // the caller nor used after the screen is gone.
    auto* dialog =
        new UpdateDialog({QStringLiteral("2.0.0"), url, QStringLiteral("Faster lists."), forced}, &screen, timings);
    dialog->setBarrierDismissible(!forced);
    return dialog;
}

void finishDownload(UpdateDialog& dialog)
{
    // Goes through the dialog's state and presses no button. The loop ends at downloadFinished and
    // so does not depend on how many steps a download has.
    dialog.state().startDownload();
    while (!dialog.state().downloadFinished)
        dialog.state().advance();
    settle();
}

// Opens the dialog as its opener does and records what the opener gets.
void openAsItsOpener(QDialog& dialog, const Outcome& outcome)
{
    // Each kind is awaited by the call its opener uses: ask() for a confirmation, run() for the
    // change of password, showModal() for the rest. The order of the casts does not matter, as no
    // dialog is both.
    if (auto* confirmation = qobject_cast<ConfirmDialog*>(&dialog))
        coro::startDetached(recordAnswer(*confirmation, outcome), QStringLiteral("confirmation"));
    else if (auto* change = qobject_cast<ChangePasswordDialog*>(&dialog))
        coro::startDetached(recordChange(*change, outcome), QStringLiteral("change password"));
    else
        coro::startDetached(recordClose(dialog, outcome), QStringLiteral("dialog"));
}

// Each dialog made over a screen, in the state named.
struct DialogCase {
    const char* name;
    // The dialog made belongs to `screen`, its parent. That is why the rows for the confirmations
    // call release(): the unique_ptr would otherwise delete the dialog on return.
    QDialog* (*make)(Env&, QWidget& screen);
};

// dialogsCloseByTheirRules_data finds rows by name and also uses 0, 1 and 2 as numbers for the
// first three. Add new rows at the end, and change a name in both tables.
const DialogCase kDialogs[] = {
    {"delete confirmation", [](Env&, QWidget& screen) -> QDialog* { return deleteConfirmation(&screen).release(); }},
    {"safe-eject confirmation", [](Env&, QWidget& screen) -> QDialog* { return ejectConfirmation(&screen).release(); }},
    {"change password",
     [](Env& env, QWidget& screen) -> QDialog* { return new ChangePasswordDialog(env.api, &screen); }},
    {"developer info", [](Env&, QWidget& screen) -> QDialog* { return new SocialLinksDialog(&screen); }},
    {"update offered", [](Env&, QWidget& screen) -> QDialog* { return updateOver(screen, false); }},
    {"update forced", [](Env&, QWidget& screen) -> QDialog* { return updateOver(screen, true); }},
    {"update forced, complete",
     [](Env&, QWidget& screen) -> QDialog* {
         UpdateDialog* dialog = updateOver(screen, true);
         finishDownload(*dialog);
         return dialog;
     }},
};

// The place of a widget on the screen.
struct Place {
    int y;
    int height;
    // Compares the height and the vertical position only. A widget that moves sideways or changes
    // its width still counts as having kept its place.
    bool operator==(const Place&) const = default;
};

// A screen or a dialog over one in a first state; `change` brings it into a second as
// a user would. The named widgets must keep their place through the change.
struct GeometryCase {
    const char* name;
    std::unique_ptr<QWidget> (*build)(Env&);
    void (*change)(Env&, QWidget& root);
    // Object names, looked up below the root before and after the change; each must exist at both
    // times.
    QStringList widgets;
};

std::unique_ptr<QWidget> changePasswordOver(Env& env)
{
    std::unique_ptr<QWidget> screen = screenUnder();
    // The screen owns the dialog, and it is the screen that is returned: searches from it reach
    // the dialog's widgets, and destroying it ends both.
    auto* dialog = new ChangePasswordDialog(env.api, screen.get());
    dialog->open();
    (void)QTest::qWaitForWindowActive(dialog);
    settle();
    return screen;
}

std::unique_ptr<QWidget> updateCardOver(bool forced,
                                        const QString& url = QStringLiteral("https://updates.example/a.msi"))
{
    std::unique_ptr<QWidget> screen = screenUnder();
    UpdateDialog* dialog = updateOver(*screen, forced, url);
    // open() returns at once, so the window is awaited before the layout is settled and a place is
    // read.
    dialog->open();
    (void)QTest::qWaitForWindowActive(dialog);
    settle();
    return screen;
}

UpdateDialog& updateIn(QWidget& root)
{
    // The card is found by its type under the screen, which must therefore hold an UpdateDialog,
    // as updateCardOver leaves it.
    return *root.findChild<UpdateDialog*>();
}

bool installErrorShown(const QWidget& root)
{
    return find(root, "installError")->isVisible();
}

const QStringList kUpdateCard{QStringLiteral("updateCard"), QStringLiteral("updateVersion")};

// `before` is read after the builder and `after` once the change is done, so whatever should not
// count as a change belongs in the builder.
const GeometryCase kGeometry[] = {
    {"sign-in: the error line appears",
     login,
     [](Env&, QWidget& root) { click(root, "signInButton", loginErrorShown); },
     {QStringLiteral("loginColumn"), QStringLiteral("passwordField"), QStringLiteral("signInButton")}},
    {"change password: the error line appears",
     changePasswordOver,
     [](Env&, QWidget& root) { sendChange(root, QStringLiteral("abc")); },
     {QStringLiteral("changePasswordCard"), QStringLiteral("changePasswordButton")}},
    {"change password: busy",
     changePasswordOver,
     [](Env&, QWidget& root) { sendChange(root, QStringLiteral("abcd")); },
     {QStringLiteral("changePasswordCard"), QStringLiteral("changePasswordButton")}},
    {"update card: offer to downloading", [](Env&) { return updateCardOver(false); },
     [](Env&, QWidget& root) { click(root, "downloadButton", downloading); }, kUpdateCard},
    {"update card: offer to complete", [](Env&) { return updateCardOver(false); },
     [](Env&, QWidget& root) { finishDownload(updateIn(root)); }, kUpdateCard},
    {"update card, forced: offer to complete", [](Env&) { return updateCardOver(true); },
     [](Env&, QWidget& root) { finishDownload(updateIn(root)); }, kUpdateCard},
    {"update card: the install's error appears",
     [](Env&) {
         // With this file address the install is expected to answer with its error line. The
         // download is finished here and not in the change, so that the install button already has
         // its place when the first one is read.
         std::unique_ptr<QWidget> root = updateCardOver(false, QStringLiteral("file:///C:/setup.exe"));
         finishDownload(updateIn(*root));
         return root;
     },
     [](Env&, QWidget& root) { click(root, "installButton", installErrorShown); },
     kUpdateCard + QStringList{QStringLiteral("installButton")}},
};

// A JSON list of `count` records made by `record` from their number, from 1.
QByteArray records(const char* key, int count, const std::function<QString(int)>& record)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << record(i);
    // The two-argument arg() fills both markers in one pass, so a "%1" or "%2" inside a record's
    // text is left alone. Two users a and b come out as {"users":[a,b]}.
    return QStringLiteral(R"({"%1":[%2]})").arg(QString::fromLatin1(key), list.join(u',')).toUtf8();
}

// The scroll areas that show a scroll bar, but for lists: a list scrolls its rows, the
// page around it does not scroll.
QStringList pagesScrolled(const QWidget& root)
{
    QStringList scrolled;
    const QList<QAbstractScrollArea*> areas = root.findChildren<QAbstractScrollArea*>();
    for (const QAbstractScrollArea* area : areas) {
        // Item views are scroll areas as well and have to be sorted out by type; hidden areas,
        // such as those of the other tabs, do not count.
        if (qobject_cast<const QAbstractItemView*>(area) || !area->isVisible())
            continue;
        if (area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible())
            scrolled << area->objectName() + QStringLiteral(" shows a scroll bar");
    }
    return scrolled;
}

// What a screen reader says for a control.
QString spokenName(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    // A control without a name is given by class and object name, so that a failed comparison
    // still says which one it is.
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() : name;
}

// The names Tab visits from the focus until it comes round to it again.
QStringList forwardTabCycle()
{
    QStringList visited;
    QWidget* start = QApplication::focusWidget();
    if (!start)
        return visited;
    QWidget* current = start;
    // Notes the name before each press and stops when the focus is back at the start, is lost, or
    // 30 names are noted. Controls A, B and C, starting at B, give B, C, A.
    do {
        visited << spokenName(current);
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
    } while (current && current != start && visited.size() < 30);
    // Also met when the focus was lost on the way. The added entry makes the comparison fail
    // visibly where a broken cycle could look like a short one.
    if (current != start)
        visited << QStringLiteral("(never came back)");
    return visited;
}

// Rotates a cycle to begin at `first`; unchanged when `first` is not in it.
QStringList from(const QStringList& cycle, const QString& first)
{
    // The cycle C, D, A, B from A becomes A, B, C, D. indexOf takes the first match, so `first`
    // should be a name that comes once in the cycle: on the Users tab "Users" comes twice.
    const qsizetype at = cycle.indexOf(first);
    return at < 0 ? cycle : cycle.mid(at) + cycle.mid(0, at);
}

} // namespace

// The checks that hold for every screen get their rows from addScreenRows, the others from a _data
// slot of their own. Qt Test calls init and cleanup round each row, and each test builds its own
// Env and widgets, so rows share no state but the theme, the font and the process exit set once at
// the start.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The table of screens and dialogs.
    void treeNamesControlsAndHidesIcons_data() { addScreenRows(); }
    void treeNamesControlsAndHidesIcons();
    void tabReachesEveryControl_data() { addScreenRows(); }
    void tabReachesEveryControl();
    void focusIsVisibleOnEveryControl_data() { addScreenRows(); }
    void focusIsVisibleOnEveryControl();
    void everyButtonAnswersTheKeyboard_data() { addScreenRows(); }
    void everyButtonAnswersTheKeyboard();
    void fitsTheDefaultWindowWithoutScrollBars_data() { addScreenRows(); }
    void fitsTheDefaultWindowWithoutScrollBars();

    void dashboardTabFollowsTheScreen_data();
    void dashboardTabFollowsTheScreen();
    void listsMarkTheirRowAndArrowsStartThere_data();
    void listsMarkTheirRowAndArrowsStartThere();
    void keysSwitchTabsBesideACoverOrDialog_data();
    void keysSwitchTabsBesideACoverOrDialog();
    void findBarLeadsToItsRowsAndBack();
    void noRowActionUnderTheRefreshButton_data();
    void noRowActionUnderTheRefreshButton();
    void theMinimumWindowHoldsEveryScreen_data() { addScreenRows(); }
    void theMinimumWindowHoldsEveryScreen();
    void theHeaderFitsTheMinimumWindow();
    void dialogsCloseByTheirRules_data();
    void dialogsCloseByTheirRules();
    void widgetsKeepTheirPlace_data();
    void widgetsKeepTheirPlace();

    void childrenCountedBeforeALayoutChangeStayReadable_data();
    void childrenCountedBeforeALayoutChangeStayReadable();
    void busyButtonKeepsItsNameAndSaysBusy_data();
    void busyButtonKeepsItsNameAndSaysBusy();
    void bootProgressReadsAsAProgressBar_data();
    void bootProgressReadsAsAProgressBar();
};

// Runs once before all tests. If the font does not load the run ends here, because Qt Test skips
// the test functions after a failed initTestCase, and their measurements would be of another font.
void TestAccessibility::initTestCase()
{
    // Sizes and the focus look come with the console's theme and icon font.
    QVERIFY(icons::loadFont());
    AppTheme::apply(*qApp, AppTheme::darkTheme());
    // "Restart & Install" pressed from the keyboard must not end this program.
    UpdateDialog::setProcessExit([](int) {});
}

void TestAccessibility::init()
{
    // Links opened from the keyboard must not reach the system.
    link_launcher::registerNative(std::make_shared<RecordingLauncher>());
}

void TestAccessibility::cleanup()
{
    // Takes the launcher off after each row, so that what it recorded does not reach into the next
    // one.
    link_launcher::registerNative(nullptr);
}

void TestAccessibility::treeNamesControlsAndHidesIcons()
{
    QFETCH(int, screen);
    Env env;
    const std::unique_ptr<QWidget> root = kScreens[screen].build(env);
    // All problems of a screen are collected before the check, so one run lists every one of them.
    const QStringList problems = treeProblems(*root);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n  "))));
}

void TestAccessibility::tabReachesEveryControl()
{
    QFETCH(int, screen);
    Env env;
    const std::unique_ptr<QWidget> root = kScreens[screen].build(env);
    // QApplication::focusWidget() is null while no window of the program is active, and the key
    // presses below go to that widget.
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    const QList<QWidget*> controls = focusableControls(*root);

    // Round the focus chain twice: each control is met at least once.
    QList<QWidget*> missing = controls;
    if (!controls.isEmpty() && !QApplication::focusWidget())
        QTest::keyClick(root.get(), Qt::Key_Tab);
    QStringList notOneFocused;
    // With 6 controls that makes 12 presses, so the starting point does not matter. Each control
    // is ticked off before the press that leaves it, which counts the first one too. A lost focus
    // ends the loop, and the controls not met by then are reported.
    for (int i = 0; i < 2 * controls.size() && QApplication::focusWidget(); ++i) {
        missing.removeAll(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A screen reader is told of one focused place, the one the keyboard is on.
        const QStringList focused = focusedElements(*root);
        // Exactly one element may claim the focus, and it has to be the focused widget or an item
        // of it. None, two, or a single wrong one are all noted together with the control.
        if (focused.size() != 1 || focused.first().endsWith(QStringLiteral("(not the focus)")))
            notOneFocused << spokenName(QApplication::focusWidget()) + QStringLiteral(": ") + focused.join(u'|');
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not reached with Tab: ") + names(missing)));
    QVERIFY2(notOneFocused.isEmpty(), qPrintable(notOneFocused.join(QStringLiteral("\n  "))));
}

void TestAccessibility::focusIsVisibleOnEveryControl()
{
    QFETCH(int, screen);
    Env env;
    const std::unique_ptr<QWidget> root = kScreens[screen].build(env);
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    const QList<QWidget*> controls = focusableControls(*root);

    QList<QWidget*> unmarked;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        // The picture without the mark needs the focus elsewhere. It goes to the next control,
        // with the last one wrapping round to the first: of 3 controls, number 2 uses number 0. A
        // lone control has no other, so its focus is cleared.
        if (controls.size() > 1) {
            QWidget* other = controls[(i + 1) % controls.size()];
            other->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(other->hasFocus());
        } else {
            control->clearFocus();
        }
        const QImage without = lookAround(*root, control);
        // The reason is that of the Tab key, since a control may draw its mark for the keyboard
        // and not for a click.
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        // Equal pictures mean that not one pixel round the control changed when it got the focus.
        if (lookAround(*root, control) == without)
            unmarked << control;
    }
    QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("no visible focus on: ") + names(unmarked)));
}

void TestAccessibility::everyButtonAnswersTheKeyboard()
{
    QFETCH(int, screen);
    // The Enter key of the number pad has its own key code and comes with the keypad modifier, so
    // a button that takes Return does not take Enter by itself.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {{Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& press : presses) {
        int buttonCount = 0;
        // Has no end of its own: the count taken in the first round stops it. With 3 buttons the
        // screen is built 4 times for each key, the last time only to find that no button is left.
        for (int k = 0;; ++k) {
            // A fresh state for each button: pressing one may close or change the screen.
            Env env;
            const std::unique_ptr<QWidget> root = kScreens[screen].build(env);
            QVERIFY(QTest::qWaitForWindowActive(root.get()));
            const QList<QWidget*> controls = focusableControls(*root);
            QList<QAbstractButton*> buttons;
            for (QWidget* control : controls)
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    buttons << button;
            if (k == 0)
                buttonCount = int(buttons.size());
            // Each build has to give the same buttons, or number k would mean another one than in
            // the round before.
            QCOMPARE(buttons.size(), buttonCount);
            if (k == buttonCount)
                break;

            QAbstractButton* button = buttons[k];
            // The button is reached with Tab and not with setFocus, so the press happens in the
            // state a keyboard user would be in.
            QVERIFY2(tabTo(*root, button, int(controls.size())), qPrintable(names({button})));
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(QApplication::focusWidget(), press.key, press.modifiers);
            const QString what = names({button}) + QStringLiteral(" by ") + QKeySequence(press.key).toString();
            // Exactly one click: none means that the key was ignored, two that it was handled
            // twice, for instance by the button and by a shortcut.
            QVERIFY2(clicked.size() == 1, qPrintable(what));
        }
    }
}

void TestAccessibility::dashboardTabFollowsTheScreen_data()
{
    QTest::addColumn<QByteArray>("lists"); // the users and pending replies' "users"/"pending" arrays
    QTest::addColumn<QByteArray>("usb");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("order"); // from the first control on the screen, once round

    // An `info` object, even an empty one, brings the eject button into the header; the row with
    // null further down expects it to be gone.
    const QByteArray usb = R"({"connected":true,"info":{}})";
    // Ends with the tab bar, which is one stop of the Tab key and is named after its current tab;
    // hence the count of the approvals.
    const QStringList header{QStringLiteral("Developer Info"), QStringLiteral("Change Password"),
                             QStringLiteral("Safe Eject USB"), QStringLiteral("Approvals (1)")};
    QTest::newRow("approvals, one row") << QByteArray("rows") << usb << false << 0
                                        << header
                                               + QStringList{QStringLiteral("Pending sign-ups"),
                                                             QStringLiteral("Approve Lena Fischer"),
                                                             QStringLiteral("Deny Lena Fischer"),
                                                             QStringLiteral("Refresh")};
    // "Users" comes twice: first the tab bar with this tab current, then the list of the same
    // name.
    QTest::newRow("users, one row") << QByteArray("rows") << usb << false << 1
                                    << QStringList{
                                           QStringLiteral("Developer Info"), QStringLiteral("Change Password"),
                                           QStringLiteral("Safe Eject USB"), QStringLiteral("Users"),
                                           QStringLiteral("Users"),          QStringLiteral("Delete Maya Okafor"),
                                           QStringLiteral("Refresh")};
    // Only the current row's buttons are in the order, however many rows are on screen.
    QTest::newRow("approvals, three rows")
        << QByteArray("three") << usb << false << 0
        << QStringList{QStringLiteral("Developer Info"),   QStringLiteral("Change Password"),
                       QStringLiteral("Safe Eject USB"),   QStringLiteral("Approvals (3)"),
                       QStringLiteral("Pending sign-ups"), QStringLiteral("Approve Ana"),
                       QStringLiteral("Deny Ana"),         QStringLiteral("Refresh")};
    // The open find bar adds two stops between the tab bar and the list: its field and its close
    // button.
    QTest::newRow("approvals, find open")
        << QByteArray("find") << usb << false << 0
        << header + QStringList{QStringLiteral("Find in list"),      QStringLiteral("Close find"),
                                QStringLiteral("Pending sign-ups"),  QStringLiteral("Approve Lena Fischer"),
                                QStringLiteral("Deny Lena Fischer"), QStringLiteral("Refresh")};
    // An empty list leaves the order along with its row buttons, so the tab bar is followed by the
    // refresh button.
    QTest::newRow("approvals, empty list")
        << QByteArray("empty") << usb << false << 0
        << QStringList{QStringLiteral("Developer Info"), QStringLiteral("Change Password"),
                       QStringLiteral("Safe Eject USB"), QStringLiteral("Approvals (0)"), QStringLiteral("Refresh")};
    QTest::newRow("no drive information: no eject button")
        << QByteArray("rows") << QByteArray(R"({"connected":true,"info":null})") << false << 0
        << QStringList{QStringLiteral("Developer Info"),
                       QStringLiteral("Change Password"),
                       QStringLiteral("Approvals (1)"),
                       QStringLiteral("Pending sign-ups"),
                       QStringLiteral("Approve Lena Fischer"),
                       QStringLiteral("Deny Lena Fischer"),
                       QStringLiteral("Refresh")};
    // Nothing has arrived yet: no drive information and so no eject button, a count of 0, and no
    // list to stop at.
    QTest::newRow("loading") << QByteArray("rows") << usb << true << 0
                             << QStringList{QStringLiteral("Developer Info"), QStringLiteral("Change Password"),
                                            QStringLiteral("Approvals (0)"), QStringLiteral("Refresh")};
    QTest::newRow("USB cover shown") << QByteArray("rows") << QByteArray(R"({"connected":false,"info":null})") << false
                                     << 0 << QStringList{QStringLiteral("Check Again")};
}

void TestAccessibility::dashboardTabFollowsTheScreen()
{
    QFETCH(QByteArray, lists);
    QFETCH(QByteArray, usb);
    QFETCH(bool, loading);
    QFETCH(int, tab);
    QFETCH(QStringList, order);
    Env env;
    std::unique_ptr<QWidget> root = dashboard(env, usb, loading);
    // The dashboard is built with one row per list and then refreshed with the new replies. "rows"
    // and "find" keep what the builder gave.
    if (lists == "empty") {
        env.hub.setReply(QStringLiteral("/api/auth/pending"), {200, R"({"pending":[]})"});
        env.hub.setReply(QStringLiteral("/api/admin/users"), {200, R"({"users":[]})"});
        find<QAbstractButton>(*root, "refreshButton")->click();
        // Waits for something only the new reply can show, since the refresh returns before its
        // answers are in.
        QTRY_VERIFY(find(*root, "approvalsEmpty")->isVisible());
    } else if (lists == "three") {
        env.hub.setReply(QStringLiteral("/api/auth/pending"),
                         {200, R"({"pending":[{"id":1,"display_name":"Ana"},{"id":2,"display_name":"Ben"},)"
                               R"({"id":3,"display_name":"Cleo"}]})"});
        find<QAbstractButton>(*root, "refreshButton")->click();
        QTRY_COMPARE(find<QTabBar>(*root, "dashboardTabs")->tabText(0), QStringLiteral("👥 Approvals (3)"));
    }
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    find<QTabBar>(*root, "dashboardTabs")->setCurrentIndex(tab);
    settle();
    if (lists == "find")
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Find);
    // The screen puts the focus on the tab bar, or on the USB cover's button.
    QVERIFY(QApplication::focusWidget());
    // The walk begins wherever the screen put the focus, while the expected orders begin at the
    // first control; from() turns the walk to match before the two are compared.
    const QStringList cycle = forwardTabCycle();
    // Joined, so that a failure shows both orders.
    QCOMPARE(from(cycle, order.first()).join(QStringLiteral(" → ")), order.join(QStringLiteral(" → ")));
}

void TestAccessibility::listsMarkTheirRowAndArrowsStartThere_data()
{
    QTest::addColumn<int>("tab");
    // The position in this array is the tab's number. The test keeps the same list and makes the
    // list widget's object name from it, such as "filesList" for tab 2.
    const char* const lists[] = {"approvals", "users", "files", "locks", "logs"};
    for (int tab = 0; tab < int(std::size(lists)); ++tab)
        QTest::newRow(lists[tab]) << tab;
}

void TestAccessibility::listsMarkTheirRowAndArrowsStartThere()
{
    QFETCH(int, tab);
    Env env;
    std::unique_ptr<QWidget> root = dashboard(env);
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    auto* tabs = find<QTabBar>(*root, "dashboardTabs");
    tabs->setCurrentIndex(tab);
    settle();
    const QString name = QStringList{"approvals", "users", "files", "locks", "logs"}[tab];
    auto* list = root->findChild<QAbstractItemView*>(name + QStringLiteral("List"));
    QVERIFY(list && list->isVisible());

    // Tab from the tab bar into the list: its first row is the keyboard's, marked.
    tabs->setFocus(Qt::TabFocusReason);
    const QModelIndex first = list->model()->index(0, 0);
    const QRect row = list->visualRect(first).adjusted(-2, -2, 2, 2);
    // Taken while the tab bar has the focus: this is the look the marked row has to differ from.
    // The two extra pixels on each side hold a mark drawn round the row.
    const QImage unfocused = list->viewport()->grab(row).toImage();
    QVERIFY(tabTo(*root, list, int(focusableControls(*root).size())));
    settle();
    QCOMPARE(list->currentIndex(), first);
    // Current but not selected: Tab only puts the keyboard on the row, and the selection waits for
    // a key.
    QVERIFY(!list->selectionModel()->isSelected(first));
    QVERIFY2(list->viewport()->grab(row).toImage() != unfocused, "no focus mark on the current row");

    // The first Down selects that row, not the one after it.
    QTest::keyClick(list, Qt::Key_Down);
    // Down would normally move from row 0 to row 1. The current index has to stay on the first
    // row, which is now selected as well.
    QCOMPARE(list->currentIndex(), first);
    QVERIFY(list->selectionModel()->isSelected(first));
}

void TestAccessibility::keysSwitchTabsBesideACoverOrDialog_data()
{
    QTest::addColumn<QKeySequence>("keys");
    // 1 goes to the next tab and -1 to the one before; the test uses only the sign, to choose the
    // order it expects.
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl+Tab") << QKeySequence(Qt::CTRL | Qt::Key_Tab) << 1;
    // Shift and Tab arrive as the key Backtab with the Shift modifier, not as Tab.
    QTest::newRow("Ctrl+Shift+Tab") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) << -1;
    QTest::newRow("Ctrl+PgDown") << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << 1;
    QTest::newRow("Ctrl+PgUp") << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << -1;
}

void TestAccessibility::keysSwitchTabsBesideACoverOrDialog()
{
    QFETCH(QKeySequence, keys);
    QFETCH(int, step);
    Env env;
    std::unique_ptr<QWidget> root = dashboard(env);
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    auto* tabs = find<QTabBar>(*root, "dashboardTabs");
    auto* pages = find<QStackedWidget>(*root, "tabPages");
    // From the list, from the tab bar and from the find field, round the ends.
    QList<int> visited;
    // Rounds 0 and 1 set the focus themselves and round 2 opens the find field. Rounds 3 and 4
    // press the keys wherever the last switch left the focus, so a switch that loses it is
    // noticed.
    for (int n = 0; n < 5; ++n) {
        QWidget* from = n == 0   ? static_cast<QWidget*>(root->findChild<QAbstractItemView*>("approvalsList"))
                        : n == 1 ? static_cast<QWidget*>(tabs)
                                 : nullptr;
        if (from)
            from->setFocus(Qt::TabFocusReason);
        if (n == 2) {
            QTest::keySequence(QApplication::focusWidget(), QKeySequence::Find);
            QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        }
        QTest::keySequence(QApplication::focusWidget(), keys);
        visited << tabs->currentIndex();
        // The bar and the pages are separate widgets and must not drift apart.
        QCOMPARE(pages->currentIndex(), tabs->currentIndex());
        // The page just left is hidden, so a focus that stayed on it would leave the keyboard
        // nowhere.
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());
    }
    // From tab 0 forward the fifth press wraps to 0; backward the first one wraps to 4. Both ways
    // end on tab 0, which the dialog and cover checks below rely on.
    QCOMPARE(visited, step > 0 ? (QList<int>{1, 2, 3, 4, 0}) : (QList<int>{4, 3, 2, 1, 0}));

    // Not under a dialog...
    find<QAbstractButton>(*root, "changePasswordButton")->click();
    QDialog* dialog = nullptr;
    // The dialog is made after the click, so the search for it is part of the condition that is
    // tried again; the assignment inside keeps the pointer for the steps below.
    QTRY_VERIFY((dialog = root->findChild<QDialog*>(QStringLiteral("changePasswordDialog"))) && dialog->isVisible());
    // Without the focus inside the dialog the keys would go to the dashboard, and the check would
    // not be about the dialog.
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keySequence(QApplication::focusWidget(), keys);
    QCOMPARE(tabs->currentIndex(), 0);
    dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
    QTRY_VERIFY(!dialog->isVisible());

    // ...nor under the USB cover.
    env.hub.setReply(QStringLiteral("/api/admin/usb-status"), {200, R"({"connected":false,"info":null})"});
    find<QAbstractButton>(*root, "refreshButton")->click();
    QTRY_VERIFY(find(*root, "usbOverlay")->isVisible());
    root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    // With no focus widget the keys go to the screen, so the shortcut is tried in either case.
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : root.get(), keys);
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestAccessibility::findBarLeadsToItsRowsAndBack()
{
    Env env;
    std::unique_ptr<QWidget> root = dashboard(env);
    env.hub.setReply(
        QStringLiteral("/api/admin/users"),
        {200, records("users", 60, [](int i) {
             // arg(i) fills every %1, the id as well as the number in the name, and the second
             // call fills %2. Number 2 gives id 2 and "Ben 2". Odd numbers are Ann and even ones
             // Ben, 30 of each.
             return QStringLiteral(R"({"id":%1,"display_name":"%2 %1"})").arg(i).arg(i % 2 ? "Ann" : "Ben");
         })});
    find<QAbstractButton>(*root, "refreshButton")->click();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    auto* tabs = find<QTabBar>(*root, "dashboardTabs");
    tabs->setCurrentIndex(1);
    auto* list = root->findChild<QAbstractItemView*>("usersList");
    QTRY_COMPARE(list->model()->rowCount(), 60);
    settle();
    list->scrollToBottom();
    // The list must really be scrolled down, or the return to the top further on would prove
    // nothing.
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);

    // A find typed while scrolled down shows its rows from the first.
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keySequence(tabs, QKeySequence::Find);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("ben"));
    // "ben" is typed in lower case and finds the 30 rows named Ben. QTRY is needed since the
    // filter need not follow the typing at once.
    QTRY_COMPARE(list->model()->rowCount(), 30);
    QTRY_COMPARE(list->verticalScrollBar()->value(), 0);

    // Down goes to the first row found; Escape there ends the find as in the field.
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 0);
    // The lowest even number: the rows found keep their order, and Down went to the first of them,
    // not to the one after it.
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Ben 2"));
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!find(*root, "usersFindBar")->isVisible());
    QVERIFY(field->text().isEmpty());
    QTRY_COMPARE(list->model()->rowCount(), 60);
    // Ending the find from the list leaves the keyboard in the list, though the rows under it
    // changed from 30 back to 60.
    QCOMPARE(QApplication::focusWidget(), list);

    // The close button, named for a screen reader, does the same.
    QTest::keySequence(list, QKeySequence::Find);
    // The field from before is used again: closing the bar hides it and empties it but does not
    // destroy it.
    QTest::keyClicks(field, QStringLiteral("ann"));
    QTRY_COMPARE(list->model()->rowCount(), 30);
    auto* close = find<QAbstractButton>(*root, "usersFindClose");
    QVERIFY(close && close->isVisible());
    QCOMPARE(spokenName(close), QStringLiteral("Close find"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!find(*root, "usersFindBar")->isVisible());
    QTRY_COMPARE(list->model()->rowCount(), 60);
}

void TestAccessibility::noRowActionUnderTheRefreshButton_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QSize>("window");
    // Scrolled to the end a list can go no further, so a button of its last rows that lay under
    // the refresh button could not be scrolled clear of it.
    QTest::addColumn<bool>("toTheEnd");

    QTest::newRow("users, 1280 x 500, scrolled to the end") << 1 << QSize(1280, 500) << true;
    QTest::newRow("users, 1280 x 500, at the top") << 1 << QSize(1280, 500) << false;
    QTest::newRow("approvals, 1280 x 720, scrolled to the end") << 0 << QSize(1280, 720) << true;
    QTest::newRow("locks, 900 x 600, scrolled to the end") << 3 << QSize(900, 600) << true;
    QTest::newRow("users, 1920 x 1080, scrolled to the end") << 1 << QSize(1920, 1080) << true;
}

void TestAccessibility::noRowActionUnderTheRefreshButton()
{
    QFETCH(int, tab);
    QFETCH(QSize, window);
    QFETCH(bool, toTheEnd);
    Env env;
    std::unique_ptr<QWidget> root = dashboard(env);
    // Forty records each, enough for a list to be longer than its window; the check of the scroll
    // bar's range below makes sure of it for every size.
    env.hub.setReply(QStringLiteral("/api/auth/pending"),
                     {200, records("pending", 40,
                                   [](int i) { return QStringLiteral(R"({"id":%1,"display_name":"P%1"})").arg(i); })});
    env.hub.setReply(
        QStringLiteral("/api/admin/users"),
        {200, records("users", 40, [](int i) { return QStringLiteral(R"({"id":%1,"display_name":"U%1"})").arg(i); })});
    env.hub.setReply(
        QStringLiteral("/api/admin/locks"),
        {200, records("locks", 40, [](int i) { return QStringLiteral(R"({"file_id":%1,"filename":"f%1"})").arg(i); })});
    find<QAbstractButton>(*root, "refreshButton")->click();
    QTRY_COMPARE(find<QTabBar>(*root, "dashboardTabs")->tabText(0), QStringLiteral("👥 Approvals (40)"));
    find<QTabBar>(*root, "dashboardTabs")->setCurrentIndex(tab);
    root->resize(window);
    settle();
    const QString name = QStringList{"approvals", "users", "files", "locks", "logs"}[tab];
    auto* list = root->findChild<QAbstractItemView*>(name + QStringLiteral("List"));
    QVERIFY(list && list->isVisible());
    if (toTheEnd)
        list->scrollToBottom();
    settle();
    // A list that fits has nothing to scroll, and the case would pass without testing anything.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    if (toTheEnd)
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

    const QWidget* refresh = find(*root, "refreshButton");
    // Both this button and the row buttons are brought into the root's coordinates, because they
    // have different parents and their own positions cannot be compared.
    const QRect fab(refresh->mapTo(root.get(), QPoint(0, 0)), refresh->size());
    QWidget* actions = root->findChild<QWidget*>(name + QStringLiteral("Actions"));
    int shown = 0;
    for (const QAbstractButton* button : actions->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root.get()))
            continue;
        ++shown;
        // The layer of buttons lies over the list's rows and cuts off what is beyond them.
        const QRect layer(actions->mapTo(root.get(), QPoint(0, 0)), actions->size());
        // Only the part of a button inside the layer can be seen or pressed. A button wholly
        // outside gives an empty rectangle, which meets nothing and passes.
        const QRect place = QRect(button->mapTo(root.get(), QPoint(0, 0)), button->size()) & layer;
        QVERIFY2(!place.intersects(fab), qPrintable(QStringLiteral("%1 at %2,%3 under the refresh button at %4,%5")
                                                        .arg(button->accessibleName())
                                                        .arg(place.x())
                                                        .arg(place.y())
                                                        .arg(fab.x())
                                                        .arg(fab.y())));
    }
    // Without this the loop would also pass when no row button was shown at all.
    QVERIFY(shown > 0);
}

void TestAccessibility::theMinimumWindowHoldsEveryScreen()
{
    QFETCH(int, screen);
    Env env;
    const std::unique_ptr<QWidget> root = kScreens[screen].build(env);
    // A dialog is laid over the whole window, its card in the middle.
    const QSize needed = root->minimumSizeHint().expandedTo(root->minimumSize());
    const QSize minimum = AdminShell::kMinimumSize;
    // `needed` takes for each side the larger of what the layout asks for and what was set as the
    // minimum, since either one can keep the window from shrinking.
    QVERIFY2(needed.width() <= minimum.width() && needed.height() <= minimum.height(),
             qPrintable(QStringLiteral("needs %1 x %2").arg(needed.width()).arg(needed.height())));
    // The sign-in page scrolls, as it is made to, only with the longest refusal shown.
    if (!qobject_cast<QDialog*>(root.get()) && QByteArray(kScreens[screen].name) != "login_refused_four_lines") {
        // Dialogs are left out, as the window and not the dialog sets the size they are laid over.
        // The exception for the long refusal compares the row's name as text.
        root->resize(minimum);
        settle();
        const QStringList scrolled = pagesScrolled(*root);
        QVERIFY2(scrolled.isEmpty(), qPrintable(scrolled.join(u' ')));
    }
}

void TestAccessibility::theHeaderFitsTheMinimumWindow()
{
    // The widest header: every text of the hub's at its longest, the drive's badge and
    // the eject button both shown.
    const QByteArray longText(300, 'W');
    Env env;
    // The badge goes by `connected` and the eject button by `info`, so false with an object that
    // is not null shows both. With null the cover would be up instead.
    std::unique_ptr<QWidget> root =
        dashboard(env, R"({"connected":false,"info":{}})", false,
                  R"({"hubInitialized":true,"connectedUsers":123456789012345,"inviteCode":")" + longText + R"("})");
    const QSize needed = root->minimumSizeHint();
    QVERIFY2(needed.width() <= AdminShell::kMinimumSize.width(), qPrintable(QString::number(needed.width())));
    root->resize(AdminShell::kMinimumSize);
    settle();
    // A resize stops at the widget's own minimum, so equal sizes show that the screen really took
    // the small window.
    QCOMPARE(root->size(), AdminShell::kMinimumSize);

    const QWidget* header = find(*root, "dashboardHeader");
    QVERIFY(find(*root, "noUsbBadge")->isVisible());
    QVERIFY(find(*root, "safeEjectButton")->isVisible());
    for (const QLabel* label : header->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // Measures the text the label holds at that moment. The 300 letters of the invite code
        // cannot fit in this window, so the check passes only if they were cut before they reached
        // the label.
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(textWidth <= label->contentsRect().width(), qPrintable(QStringLiteral("%1: \"%2\" needs %3, has %4")
                                                                            .arg(label->objectName(), label->text())
                                                                            .arg(textWidth)
                                                                            .arg(label->contentsRect().width())));
    }
    // Direct children only, since a button nested in another widget is not the header's own to
    // place. The whole button has to lie inside the header, not just a part of it.
    for (const QWidget* button : header->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        const QRect place(button->mapTo(header, QPoint(0, 0)), button->size());
        QVERIFY2(header->rect().contains(place), qPrintable(button->objectName()));
    }
}

void TestAccessibility::dialogsCloseByTheirRules_data()
{
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("ends");
    // What the opener gets; empty while the dialog is up.
    QTest::addColumn<QString>("outcome");

    // One line per dialog with what each of three ways out does. A forced update stays up whatever
    // is tried; once it is complete Escape and the window's close end it, but a press outside
    // still does not.
    const struct {
        const char* dialog;
        const char* outcome; // after an outside press, Escape or the window's close
        bool outside, escape, close;
    } rules[] = {
        {"delete confirmation", "false", true, true, true},
        {"safe-eject confirmation", "false", true, true, true},
        {"change password", "none", true, true, true},
        {"developer info", "closed", true, true, true},
        {"update offered", "closed", true, true, true},
        {"update forced", "closed", false, false, false},
        {"update forced, complete", "closed", false, true, true},
    };
    for (const auto& rule : rules) {
        // The name has to be in kDialogs letter for letter; its place there becomes the row's
        // number.
        const auto* row = std::find_if(std::begin(kDialogs), std::end(kDialogs),
                                       [&rule](const DialogCase& c) { return qstrcmp(c.name, rule.dialog) == 0; });
        const int index = int(row - std::begin(kDialogs));
        // Expected only of the ways that end the dialog. For the others the column stays empty,
        // because the opener is still waiting and has written nothing.
        const QString outcome = QString::fromLatin1(rule.outcome);
        QTest::addRow("%s: outside press", rule.dialog)
            << index << "outside" << rule.outside << (rule.outside ? outcome : QString());
        QTest::addRow("%s: Escape", rule.dialog)
            << index << "escape" << rule.escape << (rule.escape ? outcome : QString());
        QTest::addRow("%s: window close", rule.dialog)
            << index << "close" << rule.close << (rule.close ? outcome : QString());
    }
    // A stray Return in a confirmation presses "Cancel", which has the focus first.
    QTest::addRow("delete confirmation: Return at once") << 0 << "return" << true << "false";
    QTest::addRow("safe-eject confirmation: Return at once") << 1 << "return" << true << "false";
    // In the form's first field it presses nothing.
    QTest::addRow("change password: Return at once") << 2 << "return" << false << QString();
}

void TestAccessibility::dialogsCloseByTheirRules()
{
    QFETCH(int, dialog);
    QFETCH(QString, way);
    QFETCH(bool, ends);
    QFETCH(QString, outcome);
    Env env;
    const std::unique_ptr<QWidget> screen = screenUnder();
    // Stays empty until the opener's coroutine writes to it, so an empty string means that the
    // dialog is still being awaited.
    const Outcome got = std::make_shared<QString>();
    const QPointer<QDialog> shown = kDialogs[dialog].make(env, *screen);
    openAsItsOpener(*shown, got);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    settle();
    // A card over the whole dimmed window, drawn inside it.
    QVERIFY(!shown->isWindow());
    // The dialog is a child widget laid over its whole screen, so its own geometry says nothing
    // about the size of the card in its middle.
    QCOMPARE(shown->geometry(), screen->rect());
    QVERIFY(shown->property("barrier").toBool());
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && shown->isAncestorOf(focus));

    // The point 6,6 lies on the dialog, which covers the window, but in its corner and away from
    // the card: that makes it an outside press. The keys go to the focused widget, as a user's
    // would.
    if (way == u"outside")
        QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(6, 6));
    else if (way == u"escape")
        QTest::keyClick(focus, Qt::Key_Escape);
    else if (way == u"return")
        QTest::keyClick(focus, Qt::Key_Return);
    else
        shown->close();
    settle();

    QCOMPARE(!shown->isVisible(), ends);
    QCOMPARE(*got, outcome);
    // No way of closing may send the form, and neither may Return in its first field.
    QCOMPARE(env.hub.requestCount(kChangePassword), 0);
    // Ended in every case, so that the opener's wait is over before the screen goes.
    shown->reject();
    settle();
    // By now every opener has its answer, also that of a dialog the tried way left up.
    QVERIFY(!got->isEmpty());
}

void TestAccessibility::widgetsKeepTheirPlace_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kGeometry)); ++i)
        QTest::newRow(kGeometry[i].name) << i;
}

void TestAccessibility::widgetsKeepTheirPlace()
{
    QFETCH(int, row);
    const GeometryCase& c = kGeometry[row];
    Env env;
    const std::unique_ptr<QWidget> root = c.build(env);
    settle();
    // Looks the widgets up anew at each call, so one that the change replaced by another of the
    // same name is measured as well.
    const auto places = [&root, &c] {
        QList<Place> list;
        for (const QString& name : c.widgets) {
            const QWidget* widget = root->findChild<QWidget*>(name);
            // A missing widget gets -1 for both numbers. If it were missing both times the two
            // places would be equal, which is why the height is checked to be above 0 first.
            list << (widget ? Place{widget->mapToGlobal(QPoint(0, 0)).y(), widget->height()} : Place{-1, -1});
        }
        return list;
    };
    const QList<Place> before = places();
    c.change(env, *root);
    settle();
    const QList<Place> after = places();
    for (qsizetype i = 0; i < c.widgets.size(); ++i) {
        QVERIFY2(before[i].height > 0, qPrintable(c.widgets[i]));
        // The places are in global coordinates, so a move of any parent counts as a move of the
        // widget.
        QVERIFY2(after[i] == before[i], qPrintable(QStringLiteral("%1: y %2, height %3, then y %4, height %5")
                                                       .arg(c.widgets[i])
                                                       .arg(before[i].y)
                                                       .arg(before[i].height)
                                                       .arg(after[i].y)
                                                       .arg(after[i].height)));
    }
}

void TestAccessibility::fitsTheDefaultWindowWithoutScrollBars()
{
    QFETCH(int, screen);
    Env env;
    const std::unique_ptr<QWidget> root = kScreens[screen].build(env);
    settle();
    if (qobject_cast<QDialog*>(root.get())) {
        // A dialog may be smaller than the window, while a screen has to fill it exactly: one
        // whose minimum is larger would have grown beyond it in shown().
        QVERIFY2(root->width() <= kDefaultWindow.width() && root->height() <= kDefaultWindow.height(),
                 qPrintable(QStringLiteral("dialog of %1 x %2").arg(root->width()).arg(root->height())));
    } else {
        QCOMPARE(root->size(), kDefaultWindow);
    }
    const QStringList scrolled = pagesScrolled(*root);
    QVERIFY2(scrolled.isEmpty(), qPrintable(scrolled.join(u' ')));
}

void TestAccessibility::childrenCountedBeforeALayoutChangeStayReadable_data()
{
    // The window's height while the children are counted. 400 is low enough for the sign-in page
    // to scroll, which the test checks before it goes on.
    QTest::addColumn<int>("countedAtHeight");
    QTest::addColumn<bool>("withFailureText");

    // Sign in with empty fields, then once more with both filled: the failure text
    // comes and goes.
    QTest::newRow("failure text comes and goes") << kDefaultWindow.height() << true;
    // Counted while the page scrolls, read after the window grew to the default.
    QTest::newRow("window grows") << 400 << false;
}

// A client counts an element's children, the screen changes, and the client asks
// for a child by the count it has: the answer must be a live element or none.
void TestAccessibility::childrenCountedBeforeALayoutChangeStayReadable()
{
    QFETCH(int, countedAtHeight);
    QFETCH(bool, withFailureText);
    Env env;
    const std::unique_ptr<QWidget> screen = login(env);
    // The scroll bar is the part that comes and goes with the page's height, and the pointer is
    // kept so that it can be asked before and after.
    auto* scrollBar = find<QScrollArea>(*screen, "loginScroll")->verticalScrollBar();
    screen->resize(kDefaultWindow.width(), countedAtHeight);
    settle();
    if (withFailureText)
        click(*screen, "signInButton", loginErrorShown);
    else
        QVERIFY(scrollBar->isVisible());

    // The interfaces are kept over the change and not asked for again, as a client would hold
    // them. Qt's accessibility cache owns them, so nothing is deleted here.
    QList<std::pair<QAccessibleInterface*, int>> counted;
    walk(QAccessible::queryAccessibleInterface(screen.get()), [&counted](QAccessibleInterface* iface) {
        counted.append({iface, iface->childCount()});
    });

    if (withFailureText) {
        typeInto(*screen, QStringLiteral("usernameField"), QStringLiteral("admin"));
        typeInto(*screen, QStringLiteral("passwordField"), QStringLiteral("pw"));
        // With both fields filled the form goes out and the failure text leaves the layout. The
        // hub never answers, so no new text takes its place.
        click(*screen, "signInButton", loginErrorGone);
    }
    screen->resize(kDefaultWindow);
    settle();
    QVERIFY(!scrollBar->isVisible());

    for (const auto& [iface, count] : counted) {
        // Runs to the old count even where childCount() is lower by now: an index past the end is
        // the very case under test.
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* child = iface->child(i);
            if (!child)
                continue;
            QVERIFY2(child->isValid(), qPrintable(describe(iface)));
            auto* widget = qobject_cast<QWidget*>(child->object());
            // A child that is returned must also still belong to this screen, not merely be an
            // object that is alive.
            QVERIFY2(widget && screen->isAncestorOf(widget), qPrintable(describe(iface)));
        }
    }
}

void TestAccessibility::busyButtonKeepsItsNameAndSaysBusy_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("fields"); // each filled with "abcd", which passes the form's checks
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");

    QTest::newRow("sign in") << "login_empty" << QStringList{"usernameField", "passwordField"} << kLogin
                             << "signInButton"
                             << "Sign In";
    QTest::newRow("change password") << "change_password_empty"
                                     << QStringList{"currentPasswordField", "newPasswordField", "confirmPasswordField"}
                                     << kChangePassword << "changePasswordButton"
                                     << "Change Password";
}

void TestAccessibility::busyButtonKeepsItsNameAndSaysBusy()
{
    QFETCH(QString, screen);
    QFETCH(QStringList, fields);
    QFETCH(QString, path);
    QFETCH(QString, button);
    QFETCH(QString, label);

    Env env;
    // The delay of 300 ms keeps the form busy long enough for the checks in the middle; the
    // refusal then ends that state without closing the form. It replaces Env's silent reply and so
    // has to come before the form is sent.
    env.hub.setReply(path, {401, R"({"error":"Refused"})", std::chrono::milliseconds(300)});
    const auto* row = std::find_if(std::begin(kScreens), std::end(kScreens),
                                   [&screen](const ScreenCase& c) { return screen == QLatin1StringView(c.name); });
    QVERIFY(row != std::end(kScreens));
    const std::unique_ptr<QWidget> root = row->build(env);
    auto* widget = root->findChild<BusyButton*>(button);
    // The same interface is used to the end, as a screen reader would keep it, so each later check
    // reads the button's change and not a new object.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), label);
    QVERIFY(!iface->state().busy && !iface->state().disabled);

    for (const QString& field : fields)
        typeInto(*root, field, QStringLiteral("abcd"));
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    QVERIFY(tabTo(*root, widget, int(focusableControls(*root).size())));
    QTest::keyClick(widget, Qt::Key_Space);
    QTRY_VERIFY(iface->state().busy);
    // The visible label is gone while the name stays, so a button that took its accessible name
    // from its text alone would fail on the next line.
    QVERIFY(widget->text().isEmpty());
    QCOMPARE(iface->text(QAccessible::Name), label);
    QVERIFY(iface->state().disabled);
    // The button is busy before the request has reached the hub, so the count is awaited.
    QTRY_COMPARE(env.hub.requestCount(path), 1);
    // No other control took the focus, where a second key press would act.
    QCOMPARE(QApplication::focusWidget(), nullptr);

    // The indicator that stands in for the label says what it is.
    QAccessibleInterface* indicator = QAccessible::queryAccessibleInterface(widget->indicator());
    QVERIFY(!indicator->state().invisible);
    QCOMPARE(indicator->role(), QAccessible::ProgressBar);
    QCOMPARE(indicator->text(QAccessible::Name), QStringLiteral("Loading"));
    QVERIFY(indicator->state().busy);

    QTRY_VERIFY(!iface->state().busy);
    QCOMPARE(iface->text(QAccessible::Name), label);
    QVERIFY(!iface->state().disabled);
    // Once the answer is in, the indicator leaves the tree a client reads and the button has the
    // focus again, ready for another try.
    QVERIFY(indicator->state().invisible);
    QCOMPARE(QApplication::focusWidget(), widget);

    // Pressed as a screen reader presses it.
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The fields still hold their text, so the press made through the accessibility interface
    // sends the form a second time. The count of 2 shows that it did what a key press does.
    QTRY_COMPARE(env.hub.requestCount(path), 2);
}

void TestAccessibility::bootProgressReadsAsAProgressBar_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("value");
    // A maximum of 0 together with a value of 0 says that the amount is unknown; the bar then has
    // no text and reports itself busy.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");

    QTest::newRow("no fraction known") << -1.0 << false << 0 << 0 << QString() << true;
    QTest::newRow("download started") << 0.0 << false << 0 << 100 << QStringLiteral("0%") << false;
    // 0.505 is 50.5 percent and goes up to 51. The next row's 0.996 is 99.6 percent and reads as
    // 100 before the download is done.
    QTest::newRow("rounded half") << 0.505 << false << 51 << 100 << QStringLiteral("51%") << false;
    QTest::newRow("nearly done") << 0.996 << false << 100 << 100 << QStringLiteral("100%") << false;
    QTest::newRow("done") << 1.0 << false << 100 << 100 << QStringLiteral("100%") << false;
    // Read like the case without a fraction: a failed boot has no amount to tell either.
    QTest::newRow("failed") << -1.0 << true << 0 << 0 << QString() << true;
}

void TestAccessibility::bootProgressReadsAsAProgressBar()
{
    QFETCH(double, progress);
    QFETCH(bool, failed);
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(QString, text);
    QFETCH(bool, busy);

    // From another state first: the bar follows each change.
    const std::unique_ptr<QWidget> view = splash(QStringLiteral("Downloading Node.js (LTS)..."), 0.3, false);
    AdminSplashScreenState state;
    state.downloadProgress = progress;
    state.bootFailed = failed;
    // The cast holds because splash() builds nothing but a SplashView and returns it as a QWidget.
    static_cast<SplashView*>(view.get())->display(state);

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(find(*view, "bootProgress"));
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QVERIFY(!bar->text(QAccessible::Name).isEmpty());
    // An element without a value gives null here, so the pointer is checked before the numbers are
    // read.
    QAccessibleValueInterface* values = bar->valueInterface();
    QVERIFY(values);
    QCOMPARE(values->currentValue().toInt(), value);
    QCOMPARE(values->minimumValue().toInt(), 0);
    QCOMPARE(values->maximumValue().toInt(), maximum);
    QCOMPARE(bar->text(QAccessible::Value), text);
    // `busy` is a one-bit field of an integer type; the conversion gives QCOMPARE two values of
    // the same type.
    QCOMPARE(bool(bar->state().busy), busy);
}

// Provides main() with the application object the widgets need. The include after it brings in the
// meta-object code, which a class with Q_OBJECT declared in a .cpp file needs to be built.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
