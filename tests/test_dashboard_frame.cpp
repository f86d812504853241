/*
 * Checks the dashboard's frame: header buttons, safe eject, the cover shown while the drive is
 * out, toasts, and the dialogs opened from the header. Each test builds its own DashboardFixture,
 * scripts the hub's replies, opens a loaded dashboard and then acts on it with clicks, keys or a
 * hub event. Replies can be held back, which lets a test look at the state while a request is in
 * flight before releasing it. Outcomes are read from the screen's state, the fixture's notice list
 * and its counts of loads and requests. Where something must not happen, a short fixed wait comes
 * before the check.
 */
#include "fixtures/all_widgets.h"
#include "fixtures/dashboard_fixture.h"
#include "fixtures/typing.h"

#include "dialogs/change_password_dialog.h"
#include "dialogs/social_links_dialog.h"
#include "ui/circular_progress.h"
#include "ui/confirm_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace dashboard_load;
using namespace std::chrono_literals;
using Answer = ConfirmDialog::Answer;
using Notice = DashboardFixture::Notice;

namespace {

const QString kEject = QStringLiteral("/api/admin/safe-eject");
// Doubles as the success mark in safeEject(), where a data row counts as a success exactly when
// its notice equals this text.
const QString kEjected = QStringLiteral("✅ USB ejected safely. You can remove the drive.");

QWidget* overlay(const DashboardFixture& f)
{
    return f.find(QStringLiteral("usbOverlay"));
}

// The overlay itself counts as inside, because isAncestorOf() is false for the widget it is called
// on. Null gives false, so a missing focus widget or an empty spot fails the check.
bool insideOverlay(const DashboardFixture& f, const QWidget* widget)
{
    return widget && (widget == overlay(f) || overlay(f)->isAncestorOf(widget));
}

} // namespace

// Has no fields, so no test can depend on another. Qt Test pairs a slot with the one of the same
// name ending in _data and runs it once for each row added there.
class TestDashboardFrame : public QObject {
    Q_OBJECT
private slots:
    void iconButtonsNamed_data();
    void iconButtonsNamed();
    void safeEject_data();
    void safeEject();
    void safeEjectNotConfirmed_data();
    void safeEjectNotConfirmed();
    void safeEjectConfirmationAsShown();
    void ejectButtonOnlyWithUsbInfo();
    void overlayTakesPointerAndKeyboard();
    void aDialogUnderTheOverlayGetsTheKeyboardBack();
    void noticesOneAfterAnotherAtRealPace();
    void changePasswordNotice_data();
    void changePasswordNotice();
    void developerInfoOpens();
    void dialogsLieInsideTheWindow_data();
    void dialogsLieInsideTheWindow();
};

void TestDashboardFrame::iconButtonsNamed_data()
{
    // The plain literals below are stored as QString, which is the type these columns declare and
    // QFETCH asks for. Refresh is the one button expected to have no tooltip; the others repeat
    // their accessible name.
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("refresh") << "refreshButton"
                             << "Refresh"
                             << "";
    QTest::newRow("eject") << "safeEjectButton"
                           << "Safe Eject USB"
                           << "Safe Eject USB";
    QTest::newRow("developer") << "developerInfoButton"
                               << "Developer Info"
                               << "Developer Info";
    QTest::newRow("password") << "changePasswordButton"
                              << "Change Password"
                              << "Change Password";
}

void TestDashboardFrame::iconButtonsNamed()
{
    QFETCH(QString, objectName);
    QFETCH(QString, accessibleName);
    QFETCH(QString, toolTip);
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    QAbstractButton* button = f.button(objectName);
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), accessibleName);
    QCOMPARE(button->toolTip(), toolTip);
    // The icon is a picture: no ligature word reaches the button's text.
    QCOMPARE(button->text(), QString());
    // Tests a single bit, so any policy that includes Tab passes: StrongFocus is 11 and 11 & 1 is
    // 1, while ClickFocus is 2 and gives 0.
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
}

void TestDashboardFrame::safeEject_data()
{
    QTest::addColumn<int>("status");
    // The bodies are wrapped in QByteArray because a bare literal would be stored as QString and
    // not match this column's type.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QString>("notice"); // a failure notice is matched by its start

    QTest::newRow("success") << 200 << QByteArray(R"({"success":true})") << false << kEjected;
    QTest::newRow("hub refuses") << 500 << QByteArray(R"({"error":"Drive busy"})") << false
                                 << QStringLiteral("Eject failed: Drive busy");
    QTest::newRow("hub refuses without text")
        << 503 << QByteArray("{}") << false << QStringLiteral("Eject failed: Request failed");
    // The status says 200, but the connection is cut, so the eject has to count as failed. Only
    // the fixed start of the notice is given, as the rest depends on the network error.
    QTest::newRow("connection cut") << 200 << QByteArray(R"({"success":true})") << true
                                    << QStringLiteral("Eject failed: ");
}

void TestDashboardFrame::safeEject()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, abort);
    QFETCH(QString, notice);
    const bool succeeds = notice == kEjected;
    DashboardFixture f;
    f.hub().setReply(kEject, {status, body, {}, false, "application/json", abort});
    QVERIFY(f.openLoaded());
    QVERIFY(f.state().usbConnected);

    // Each notice is seen with the drive state it came with.
    QList<bool> connectedAtNotice;
    // The state is read inside the signal handler, at the moment the toast appears; read after the
    // test's wait, it would already hold the final value.
    connect(f.toast(), &Toast::shown, f.toast(), [&] { connectedAtNotice << f.state().usbConnected; });

    // The hub keeps the request unanswered until release(), which leaves time to check the busy
    // state, the disabled button and the progress ring.
    f.hub().hold(kEject);
    ConfirmDialog::answerNextWith(Answer::Confirm);
    QAbstractButton* eject = f.button(QStringLiteral("safeEjectButton"));
    eject->click();
    QTRY_COMPARE(f.hub().held().size(), 1);
    QCOMPARE(f.hub().held().first().method, QByteArray("POST"));
    QCOMPARE(f.hub().held().first().body, QByteArray());
    QVERIFY(f.state().isEjecting);
    QTRY_VERIFY(!eject->isEnabled());
    QVERIFY(f.find<CircularProgress>(QStringLiteral("safeEjectProgress"))->isVisible());

    // A load completes while the eject is in flight; it does not end the eject.
    f.serve(loadReplies(2));
    // The new replies carry 2 connected users, so reading 2 below proves that this load was taken
    // in, not just that loading ended.
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(f.state().health->value(QStringLiteral("connectedUsers")).toInt(), 2);
    QVERIFY(f.state().isEjecting);
    // Counted after the refresh above, so any later increase could only come from the eject
    // itself.
    const int loads = f.loadsStarted();

    f.hub().release();
    QTRY_VERIFY(!f.state().isEjecting);
    QCOMPARE(f.notices.size(), 1);
    QVERIFY2(f.notices.first().message.startsWith(notice), qPrintable(f.notices.first().message));
    QCOMPARE(f.notices.first().isError, !succeeds);
    // Holds for every row, success included: the toast comes first and the drive is marked as out
    // afterwards. A successful eject thus gives true here and false on the next line.
    QCOMPARE(connectedAtNotice, QList<bool>{true});
    QCOMPARE(f.state().usbConnected, !succeeds);
    QTRY_COMPARE(overlay(f)->isVisible(), succeeds);
    // Under the overlay the whole content is disabled; the button itself is not.
    QTRY_VERIFY(eject->isEnabledTo(f.find(QStringLiteral("dashboardContent"))));
    QVERIFY(!f.find<CircularProgress>(QStringLiteral("safeEjectProgress"))->isVisible());
    // The eject starts no load of its own; its button stays until a load says otherwise.
    QTest::qWait(100);
    // An unchanged count cannot be polled for, since it would match at once; the wait above gives
    // a stray load time to start.
    QCOMPARE(f.loadsStarted(), loads);
    QVERIFY(f.state().usbInfo);
    QCOMPARE(f.hub().requestCount(kEject), 1);
}

void TestDashboardFrame::safeEjectNotConfirmed_data()
{
    // Every row passes a std::optional<Answer>, even when it has a value, because the stored type
    // must be exactly the column's.
    QTest::addColumn<std::optional<Answer>>("answer"); // none: a click outside the dialog
    QTest::newRow("cancel") << std::optional(Answer::Cancel);
    QTest::newRow("dismissed") << std::optional(Answer::Dismiss);
    QTest::newRow("click outside") << std::optional<Answer>();
}

void TestDashboardFrame::safeEjectNotConfirmed()
{
    QFETCH(std::optional<Answer>, answer);
    DashboardFixture f;
    // The hub would accept an eject, so a request sent by mistake would go through and show up in
    // the count, the state and the notices.
    f.hub().setReply(kEject, {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());
    if (answer)
        ConfirmDialog::answerNextWith(*answer);
    f.button(QStringLiteral("safeEjectButton"))->click();
    // With no answer queued, the real dialog opens and stays open, so the click outside can be
    // made on it.
    if (!answer) {
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<ConfirmDialog>()));
        clickOutside(*dialog);
    }
    QTRY_VERIFY(!openDialog<QDialog>());
    // Time for a request or notice that should not come, so that the checks below are not passed
    // merely by being early.
    QTest::qWait(100);
    QCOMPARE(f.hub().requestCount(kEject), 0);
    QVERIFY(!f.state().isEjecting);
    QVERIFY(f.state().usbConnected);
    QVERIFY(f.notices.isEmpty());
}

void TestDashboardFrame::safeEjectConfirmationAsShown()
{
    DashboardFixture f;
    f.hub().setReply(kEject, {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());
    // No answer is queued here, so the dialog stays open and its texts can be read.
    f.button(QStringLiteral("safeEjectButton"))->click();
    ConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog<ConfirmDialog>()));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("💾 Safe Eject"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmText"))->text(),
             QStringLiteral("This will flush all cached data to the USB drive and close the database.\n\n"
                            "The USB can then be safely removed.\n\n"
                            "Users will temporarily lose connection until the drive is reinserted."));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    QCOMPARE(confirm->text(), QStringLiteral("Eject USB"));
    // Enter on the dialog as it opens confirms nothing.
    QTest::keyClick(dialog, Qt::Key_Return);
    // Read right after the key press. A request that Enter sent a little later would still be
    // caught, as the count at the end has to be exactly 1.
    QCOMPARE(f.hub().requestCount(kEject), 0);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(f.notices, (QList<Notice>{{kEjected, false}}));
    QCOMPARE(f.hub().requestCount(kEject), 1);
}

void TestDashboardFrame::ejectButtonOnlyWithUsbInfo()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    QAbstractButton* eject = f.button(QStringLiteral("safeEjectButton"));
    QTRY_VERIFY(eject->isVisible());
    // The drive still counts as connected and only the info is null, which shows that the button
    // depends on the info and not on the connection.
    f.hub().setReply(usb, {200, R"({"connected":true,"info":null})"});
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_VERIFY(!f.state().isLoading);
    QTRY_VERIFY(!eject->isVisible());
}

void TestDashboardFrame::overlayTakesPointerAndKeyboard()
{
    DashboardFixture f;
    // The info is an empty object rather than null, so the drive is reported as out while its info
    // is still present.
    f.hub().setReply(usb, {200, R"({"connected":false,"info":{}})"});
    QVERIFY(f.openLoaded());
    f.screen->activateWindow();
    // QApplication::focusWidget() is null while the application has no active window, so the focus
    // checks below need this first.
    QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
    QTRY_VERIFY(overlay(f)->isVisible());
    QCOMPARE(overlay(f)->geometry(), f.screen->rect());
    auto* checkAgain = f.find<QPushButton>(QStringLiteral("checkAgainButton"));
    QTRY_COMPARE(QApplication::focusWidget(), checkAgain);
    const int loads = f.loadsStarted();

    // Pointer: whatever lies beneath gets no click.
    for (const char* name : {"refreshButton", "changePasswordButton", "safeEjectButton", "dashboardTabs"}) {
        // The widget's centre is mapped to the screen's coordinates because childAt() expects
        // them; what it returns there must belong to the overlay.
        QWidget* beneath = f.find(QString::fromLatin1(name));
        QVERIFY2(insideOverlay(f, f.screen->childAt(beneath->mapTo(f.screen.get(), beneath->rect().center()))), name);
        f.clickAt(beneath);
    }
    // Keyboard: Tab, Backtab and the refresh shortcut stay on the overlay.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_F5, Qt::Key_Right}) {
        // Sent to whichever widget has the focus at that moment and checked after each key, so an
        // escape is caught at the step where it happens. The Right key would change the page if
        // the tab bar had the focus.
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(insideOverlay(f, QApplication::focusWidget()));
    }
    QTest::qWait(100);
    QVERIFY(!openDialog<QDialog>());
    QCOMPARE(f.loadsStarted(), loads);

    // "Check Again" reloads; the overlay stays while the hub still says disconnected.
    f.clickAt(checkAgain);
    // The click marks the load as running at once, whereas the request has yet to reach the hub,
    // so the load count below is polled.
    QVERIFY(f.state().isLoading);
    QTRY_COMPARE(f.loadsStarted(), loads + 1);
    QTRY_VERIFY(!f.state().isLoading);
    // Lets the screen take in the finished load before the overlay is checked, so one that hid
    // itself a moment later would be noticed.
    QTest::qWait(50);
    QVERIFY(overlay(f)->isVisible());
    // The button must work from the keyboard as well: the mouse click made it loads + 1, and Space
    // makes it loads + 2.
    QTest::keyClick(checkAgain, Qt::Key_Space);
    QTRY_COMPARE(f.loadsStarted(), loads + 2);
    QTRY_VERIFY(!f.state().isLoading);

    f.hub().setReply(usb, {200, R"({"connected":true,"info":{}})"});
    f.clickAt(checkAgain);
    QTRY_VERIFY(!overlay(f)->isVisible());
    QVERIFY(f.find(QStringLiteral("dashboardContent"))->isEnabled());
    // The overlay took the focus when it came up; once hidden, it must not keep it, or keys would
    // go to a widget nobody can see.
    QVERIFY(!insideOverlay(f, QApplication::focusWidget()));
    // Without the overlay the same shortcut reloads.
    QTRY_VERIFY(!f.state().isLoading);
    // Counted afresh, as the click that brought the drive back has started a load too. The wait
    // above keeps F5 from falling into that load.
    const int before = f.loadsStarted();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QTRY_COMPARE(f.loadsStarted(), before + 1);
    QVERIFY(f.notices.isEmpty());
}

void TestDashboardFrame::aDialogUnderTheOverlayGetsTheKeyboardBack()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    f.screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
    f.button(QStringLiteral("changePasswordButton"))->click();
    ChangePasswordDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog<ChangePasswordDialog>()));
    typeInto(*dialog, QStringLiteral("currentPasswordField"), QStringLiteral("abcd"));
    // Kept as a pointer so that the end of the test can ask for this very line edit, not just for
    // some widget in the dialog.
    QWidget* typing = QApplication::focusWidget();
    QVERIFY(dialog->isAncestorOf(typing));
    QCOMPARE(qobject_cast<QLineEdit*>(typing)->text(), QStringLiteral("abcd"));

    // The drive goes while the dialog is open, and comes back.
    f.hub().setReply(usb, {200, R"({"connected":false,"info":{}})"});
    // The event makes the dashboard reload, so the new drive reply has to be in place before it is
    // sent.
    f.hub().sendToAll(QStringLiteral(R"({"type":"hub_online"})"));
    QTRY_VERIFY(overlay(f)->isVisible());
    auto* checkAgain = f.find<QPushButton>(QStringLiteral("checkAgainButton"));
    QTRY_COMPARE(QApplication::focusWidget(), checkAgain);
    f.hub().setReply(usb, {200, R"({"connected":true,"info":{}})"});
    f.clickAt(checkAgain);
    QTRY_VERIFY(!overlay(f)->isVisible());

    // The dialog, still open with what was typed, has the keyboard where it was.
    QCOMPARE(openDialog<ChangePasswordDialog>(), dialog);
    QCOMPARE(QApplication::focusWidget(), typing);
    // Typing on shows that the cursor is still at the end with nothing selected: "abcd" becomes
    // "abcde", whereas a selection made on return would leave just "e".
    QTest::keyClick(typing, 'e');
    QCOMPARE(qobject_cast<QLineEdit*>(typing)->text(), QStringLiteral("abcde"));
}

void TestDashboardFrame::noticesOneAfterAnotherAtRealPace()
{
    DashboardFixture f;
    Timings real;
    // Everything but the reconnect delay keeps its default, so the toasts run at their normal
    // pace.
    real.reconnectDelay = 300ms;
    QVERIFY(f.openLoaded(real));
    // Set after the first load has succeeded, so that only the refreshes below fail.
    f.hub().setReply(health, {500, R"({"error":"down"})"});

    QElapsedTimer clock;
    QList<qint64> shownAt;
    connect(f.toast(), &Toast::shown, f.toast(), [&] { shownAt << clock.elapsed(); });
    clock.start();
    // Two failures in quick succession: the second notice has to wait its turn instead of
    // replacing the first or being dropped.
    f.button(QStringLiteral("refreshButton"))->click();
    f.button(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(shownAt.size(), 1);
    QCOMPARE(f.toast()->message(), QStringLiteral("Error loading data"));
    QVERIFY(f.toast()->isError());
    QTRY_COMPARE_WITH_TIMEOUT(shownAt.size(), 2, 5000);
    // Together with the next line this allows a gap from 3000 up to 3499 ms: if the first toast
    // came at 40 ms, the second must come between 3040 and 3539 ms.
    QVERIFY2(shownAt[1] - shownAt[0] >= 3000, qPrintable(QString::number(shownAt[1] - shownAt[0])));
    QVERIFY(shownAt[1] - shownAt[0] < 3500);
    // An empty message means that no toast is showing, so nothing else was waiting behind the
    // second one.
    QTRY_COMPARE_WITH_TIMEOUT(f.toast()->message(), QString(), 4000);
    QCOMPARE(f.notices, (QList<Notice>{{QStringLiteral("Error loading data"), true},
                                       {QStringLiteral("Error loading data"), true}}));
}

void TestDashboardFrame::changePasswordNotice_data()
{
    QTest::addColumn<QString>("how"); // "change", "cancel" or "escape"
    QTest::addColumn<bool>("noticed");
    QTest::newRow("changed") << "change" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("dismissed") << "escape" << false;
}

void TestDashboardFrame::changePasswordNotice()
{
    QFETCH(QString, how);
    QFETCH(bool, noticed);
    DashboardFixture f;
    f.hub().setReply(QStringLiteral("/api/auth/change-password"), {200, R"({"success":true})"});
    QVERIFY(f.openLoaded());
    f.button(QStringLiteral("changePasswordButton"))->click();
    ChangePasswordDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog<ChangePasswordDialog>()));
    // Compares addresses: the dialog has to use the dashboard's own ApiService, not a second
    // client.
    QCOMPARE(&dialog->api(), &f.api);
    if (how == QLatin1String("change")) {
        for (const char* field : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
            typeInto(*dialog, QString::fromLatin1(field), QStringLiteral("abcd"));
        // The header has a button with the same object name; searching from the dialog finds the
        // one that submits the form.
        dialog->findChild<QPushButton*>(QStringLiteral("changePasswordButton"))->click();
    } else if (how == QLatin1String("cancel")) {
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    QTRY_VERIFY(!openDialog<QDialog>());
    // In the rows that expect no notice, this gives an unwanted one time to appear after the
    // dialog has closed.
    QTest::qWait(50);
    const QList<Notice> expected =
        noticed ? QList<Notice>{{QStringLiteral("Password updated"), false}} : QList<Notice>{};
    QCOMPARE(f.notices, expected);
}

void TestDashboardFrame::developerInfoOpens()
{
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    f.button(QStringLiteral("developerInfoButton"))->click();
    SocialLinksDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog<SocialLinksDialog>()));
    QVERIFY(dialog->isModal());
    dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    QTRY_VERIFY(!openDialog<QDialog>());
    QVERIFY(f.notices.isEmpty());
}

void TestDashboardFrame::dialogsLieInsideTheWindow_data()
{
    QTest::addColumn<QString>("opener"); // the header button, pressed with Space
    QTest::addColumn<QString>("card");

    QTest::newRow("developer info") << "developerInfoButton"
                                    << "socialLinksCard";
    QTest::newRow("change password") << "changePasswordButton"
                                     << "changePasswordCard";
    QTest::newRow("safe eject") << "safeEjectButton"
                                << "confirmCard";
}

// A dialog is drawn into the dashboard's own window: the dashboard shows through the
// dim with or without a compositor, and the keyboard stays on the card.
void TestDashboardFrame::dialogsLieInsideTheWindow()
{
    QFETCH(QString, opener);
    QFETCH(QString, card);
    DashboardFixture f;
    QVERIFY(f.openLoaded());
    f.screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
    QWidget* button = f.button(opener);
    // Puts the focus on the opener so that Space presses it, and so that there is a known widget
    // to get the focus back at the end.
    button->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    // Reference picture without a dialog; the second grab is compared with it pixel by pixel.
    const QImage before = f.screen->grab().toImage();
    QTest::keyClick(button, Qt::Key_Space);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog<QDialog>()));
    QTest::qWait(20);

    // A child widget rather than a top-level window, parented to the screen and as large as it,
    // which is why grabbing the screen also captures the dialog.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->parentWidget(), f.screen.get());
    QCOMPARE(dialog->geometry(), f.screen->rect());
    // Outside the card each pixel is the dashboard's, dimmed by black at 54 %.
    const QImage after = f.screen->grab().toImage();
    const QRect cardPlace(dialog->findChild<QWidget*>(card)->mapTo(f.screen.get(), QPoint(0, 0)),
                          dialog->findChild<QWidget*>(card)->size());
    // An empty rectangle contains no point, so without this check the tests for lying outside the
    // card would prove nothing.
    QVERIFY(!cardPlace.isEmpty());
    const QList<QPoint> outside{QPoint(4, 4), button->mapTo(f.screen.get(), button->rect().center()),
                                f.find(QStringLiteral("refreshButton"))->geometry().center(),
                                QPoint(f.screen->width() - 4, f.screen->height() - 4)};
    for (const QPoint& at : outside) {
        QVERIFY(!cardPlace.contains(at));
        const QColor under = before.pixelColor(at);
        const QColor shown = after.pixelColor(at);
        // Black at 54 % leaves 0.46 of each channel: 200 becomes 92, and 90 to 94 pass. The margin
        // of 2 absorbs rounding.
        for (const auto& [was, is] : {std::pair{under.red(), shown.red()}, std::pair{under.green(), shown.green()},
                                      std::pair{under.blue(), shown.blue()}})
            QVERIFY2(
                qAbs(is - was * 0.46) <= 2,
                qPrintable(
                    QStringLiteral("at %1,%2: %3 over %4").arg(at.x()).arg(at.y()).arg(shown.name(), under.name())));
    }
    // The dashboard beneath gets no click.
    QWidget* refresh = f.find(QStringLiteral("refreshButton"));
    QCOMPARE(f.screen->childAt(refresh->mapTo(f.screen.get(), refresh->rect().center())), dialog);
    // The dialog must follow its parent's size while open, or a larger window would leave part of
    // the dashboard uncovered.
    f.screen->resize(1000, 700);
    QTRY_COMPARE(dialog->geometry(), QRect(0, 0, 1000, 700));

    // Tab and Shift+Tab go round the card only; the screen's refresh key does nothing.
    const auto onTheCard = [dialog] {
        // No focus at all counts as a failure too, since the keyboard would then be lost rather
        // than kept on the card.
        const QWidget* focused = QApplication::focusWidget();
        return focused && dialog->isAncestorOf(focused);
    };
    QVERIFY(onTheCard());
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        // Repeated so that the focus has to wrap round instead of just making one step, and
        // checked each time so that leaving the card fails at once.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY2(onTheCard(), qPrintable(QApplication::focusWidget()->objectName()));
        }
    }
    const int loads = f.loadsStarted();
    // Uses the platform's standard refresh key, sent to the widget on the card that has the focus.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Refresh);
    // A button's shortcut clicks it 100 ms after the key.
    QTest::qWait(300);
    QCOMPARE(f.loadsStarted(), loads);
    QVERIFY(dialog->isVisible());

    // Closed, it gives the focus back to the button that opened it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!openDialog<QDialog>());
    // The focus goes back to the very button focused at the start, so a keyboard user goes on from
    // the same place.
    QCOMPARE(QApplication::focusWidget(), button);
}

// Q_OBJECT is used inside this source file, so the generated moc code has to be included below it,
// after the class is complete.
QTEST_MAIN(TestDashboardFrame)
#include "test_dashboard_frame.moc"
