/*
 * Runs the admin shell through its real screens, from splash to sign-in to dashboard, and checks
 * which objects live, which are replaced and what reaches the hub. Each test builds its own shell,
 * finds the screen on show through currentScreen(), and moves on either by calling that screen's
 * callback directly or by typing and clicking. Screen changes are awaited with the QTRY macros,
 * which keep the event loop turning. QPointers record when a screen has been destroyed, so a test
 * can tell the same screen from a new one of the same type.
 */
#include "fixtures/fake_hub.h"
#include "fixtures/settled_rows.h"
#include "fixtures/typing.h"

#include "features/dashboard/dashboard_screen.h"
#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "shell/admin_shell.h"
#include "ui/text_field.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <algorithm>

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot it is named after.
class TestAdminShell : public QObject {
    Q_OBJECT
private slots:
    void flowGoesForwardWithOneApiService_data();
    void flowGoesForwardWithOneApiService();
    void signInShowsTheDashboardMadeBehindIt();
    void theMainWindowKeepsTheShellsMinimum();
    void refusedSessionReturnsToSignInOnce_data();
    void refusedSessionReturnsToSignInOnce();
};

void TestAdminShell::flowGoesForwardWithOneApiService_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("token") << QStringLiteral("abc123");
    // Even a null string has to lead to the dashboard and set isLoggedIn: the success callback
    // decides that, not the token's content.
    QTest::newRow("empty token") << QString();
}

// Compares addresses, not values, so every screen must hold a reference to the shell's own
// service; a screen with an equal copy would fail.
void TestAdminShell::flowGoesForwardWithOneApiService()
{
    QFETCH(QString, token);
    AdminShell shell(unreachableBaseUrl());
    shell.show();

    // Boot first, whatever runs already.
    auto* splash = qobject_cast<AdminSplashScreen*>(shell.currentScreen());
    QVERIFY(splash);
    QCOMPARE(&splash->api(), &shell.api());
    QVERIFY(shell.state().showSplash);

    // The callable is kept in a local because it is called again below, after the splash has been
    // replaced; that second call must not go through the splash pointer.
    const auto onServerReady = splash->onServerReady();
    onServerReady();
    // Null until the cast finds a sign-in screen. It serves twice later: to show that the screen
    // stays the same, and that it is destroyed after sign-in.
    QPointer<QWidget> shownAfterFirstCall;
    QTRY_VERIFY((shownAfterFirstCall = qobject_cast<LoginScreen*>(shell.currentScreen())));
    QVERIFY(!shell.state().showSplash);

    // A second ready call changes nothing: the same sign-in screen stays.
    onServerReady();
    // A wrongly repeated transition might only show once queued events run, so the loop gets time
    // before the comparison.
    QTest::qWait(50);
    QCOMPARE(shell.currentScreen(), shownAfterFirstCall.data());

    auto* login = qobject_cast<LoginScreen*>(shell.currentScreen());
    QCOMPARE(&login->api(), &shell.api());
    // Calling the callback by hand skips the form and the network, which is what lets this test
    // use an unreachable address.
    login->onLoginSuccess()(token);
    QTRY_VERIFY(qobject_cast<DashboardScreen*>(shell.currentScreen()));
    QVERIFY(shell.state().isLoggedIn);
    QVERIFY(shownAfterFirstCall.isNull()); // the sign-in screen is gone for good
    QCOMPARE(&qobject_cast<DashboardScreen*>(shell.currentScreen())->api(), &shell.api());
}

void TestAdminShell::signInShowsTheDashboardMadeBehindIt()
{
    FakeHub hub;
    AdminShell shell(hub.baseUrl());
    shell.show();
    qobject_cast<AdminSplashScreen*>(shell.currentScreen())->onServerReady()();
    QTRY_VERIFY(qobject_cast<LoginScreen*>(shell.currentScreen()));
    // Reads the hub's request list afresh at each call, so the same lambda serves the early check
    // that nothing was asked and the later wait until something is.
    const auto askedForUsers = [&] {
        return std::any_of(hub.requests().cbegin(), hub.requests().cend(), [](const FakeHub::Request& request) {
            return request.target == QLatin1String("/api/admin/users");
        });
    };

    // Made behind the sign-in screen, out of sight, and asking the hub nothing.
    QPointer<DashboardScreen> prepared;
    // findChild searches the whole object tree, so it finds the dashboard while currentScreen()
    // still returns the sign-in screen.
    QTRY_VERIFY((prepared = shell.findChild<DashboardScreen*>()));
    QVERIFY(!prepared->isVisible());
    QTest::qWait(200);
    QVERIFY(!askedForUsers());

    qobject_cast<LoginScreen*>(shell.currentScreen())->onLoginSuccess()(QStringLiteral("tok"));
    // Comparing with the pointer taken earlier proves the prepared dashboard itself is shown.
    // Checking the type alone would also accept a second one, which the count at the end rules out
    // too.
    QTRY_COMPARE(shell.currentScreen(), prepared.data());
    QTRY_VERIFY(prepared->isVisible());
    QTRY_VERIFY(askedForUsers());
    QCOMPARE(shell.findChildren<DashboardScreen*>().size(), 1);
}

void TestAdminShell::theMainWindowKeepsTheShellsMinimum()
{
    // As the host holds it: the window cannot be made smaller than every screen needs.
    QMainWindow window;
    // The window takes ownership of its central widget, so the shell is not deleted here.
    window.setCentralWidget(new AdminShell(unreachableBaseUrl()));
    window.show();
    window.resize(480, 400);
    // Lets pending layout and resize events run, so that the size measured is the one the window
    // settles on. On failure the message gives that size, such as "480 x 400".
    QCoreApplication::processEvents();
    QVERIFY2(window.width() >= AdminShell::kMinimumSize.width() && window.height() >= AdminShell::kMinimumSize.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(window.width()).arg(window.height())));
}

void TestAdminShell::refusedSessionReturnsToSignInOnce_data()
{
    // Which requests the hub refuses; what the administrator does once the dashboard is up.
    QTest::addColumn<QString>("refused"); // empty: every request that carries a token
    QTest::addColumn<QString>("act");
    // Seven is the six load paths plus the pending list, all refused in the test body when the
    // first column is empty. An empty second column means that nothing is done after sign-in.
    QTest::newRow("a load's seven replies at once") << QString() << QString();
    QTest::newRow("an approve") << QStringLiteral("/api/auth/approve/1") << QStringLiteral("approve");
    QTest::newRow("a bulk approve") << QStringLiteral("/api/auth/approve/2") << QStringLiteral("approve all");
    QTest::newRow("a change of password")
        << QStringLiteral("/api/auth/change-password") << QStringLiteral("change password");
    QTest::newRow("the update check") << QStringLiteral("/api/updates/check") << QString();
}

// Each row goes through the same stages: set the hub's replies, sign in through the form, act,
// expect one return to sign-in, then sign in again. The token must be dropped and the refused
// request not repeated.
void TestAdminShell::refusedSessionReturnsToSignInOnce()
{
    using namespace std::chrono_literals;
    QFETCH(QString, refused);
    QFETCH(QString, act);
    const FakeHub::Reply refusal{401, R"({"error":"Session expired or invalid: sign in again"})"};
    FakeHub hub;
    hub.setReply(QStringLiteral("/api/auth/login"), {200, R"({"token":"tok"})"});
    const QStringList loadPaths{QStringLiteral("/api/health"),          QStringLiteral("/api/admin/users"),
                                QStringLiteral("/api/admin/files/all"), QStringLiteral("/api/admin/locks"),
                                QStringLiteral("/api/admin/logs"),      QStringLiteral("/api/admin/usb-status")};
    const auto serveLoads = [&] {
        for (const QString& path : loadPaths)
            hub.setReply(path, {200, "{}"});
        // The loop has just given this path a plain {}, so the specific reply has to come after
        // it.
        hub.setReply(QStringLiteral("/api/admin/usb-status"), {200, R"({"connected":true})"});
        hub.setReply(QStringLiteral("/api/auth/pending"),
                     {200,
                      R"({"pending":[{"id":1,"display_name":"Ann","username":"ann"},)"
                      R"({"id":2,"display_name":"Bo","username":"bo"},{"id":3,"display_name":"Cy","username":"cy"},)"
                      R"({"id":4,"display_name":"Di","username":"di"},{"id":5,"display_name":"Ed","username":"ed"},)"
                      R"({"id":6,"display_name":"Flo","username":"flo"}]})"});
    };
    if (refused.isEmpty()) {
        for (const QString& path : loadPaths + QStringList{QStringLiteral("/api/auth/pending")})
            hub.setReply(path, refusal);
    } else {
        serveLoads();
        hub.setReply(refused, refusal);
    }
    if (refused != QLatin1String("/api/updates/check"))
        hub.setReply(QStringLiteral("/api/updates/check"), {200, R"({"updateAvailable":false})"});
    Timings timings;
    // With 100 ms the check happens while the test watches; with 10 minutes it stays out of the
    // other rows, where a late request would upset the counts.
    timings.updateCheckDelay = refused == QLatin1String("/api/updates/check") ? 100ms : 10min;
    AdminShell shell(hub.baseUrl(), nullptr, timings);
    shell.resize(1280, 720);
    shell.show();
    qobject_cast<AdminSplashScreen*>(shell.currentScreen())->onServerReady()();
    QTRY_VERIFY(qobject_cast<LoginScreen*>(shell.currentScreen()));
    // Waiting for this to become null is the reliable sign that sign-in went through: a fast
    // refusal can put a new sign-in screen up before the dashboard is ever seen as current.
    const QPointer<QWidget> firstLogin = shell.currentScreen();
    // Made behind the sign-in screen: a refused first load may end it before a look at it.
    QPointer<DashboardScreen> dashboard;
    QTRY_VERIFY((dashboard = shell.findChild<DashboardScreen*>()));
    // The spaces are deliberate: the name shown after the refusal must be "admin", without them.
    typeInto(shell, QStringLiteral("usernameField"), QStringLiteral(" admin "));
    typeInto(shell, QStringLiteral("passwordField"), QStringLiteral("secret"));
    QTest::mouseClick(shell.findChild<QAbstractButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
    QTRY_VERIFY(firstLogin.isNull());

    if (act == QLatin1String("approve")) {
        // Searches anew at each call and gives null until the button is visible, so it can be
        // polled and then used for the click without keeping a pointer across the wait. The return
        // type is spelled out because the two returns differ in type.
        const auto approve = [&]() -> QAbstractButton* {
            for (QAbstractButton* button : dashboard->findChildren<QAbstractButton*>())
                if (button->accessibleName() == QLatin1String("Approve Ann") && button->isVisible())
                    return button;
            return nullptr;
        };
        QTRY_VERIFY(approve());
        waitForRowsToSettle();
        QTest::mouseClick(approve(), Qt::LeftButton);
    } else if (act == QLatin1String("approve all")) {
        // The first refusal ends the run: the four sent first, nothing after them.
        for (int id = 1; id <= 6; ++id)
            hub.setReply(QStringLiteral("/api/auth/approve/%1").arg(id), refusal);
        auto* list = dashboard->findChild<QListView*>(QStringLiteral("approvalsList"));
        // Select-all only covers rows already in the model, so all six must be there first.
        QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 6);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::qWait(450);
        QTest::mouseClick(dashboard->findChild<QAbstractButton*>(QStringLiteral("approveSelectedButton")),
                          Qt::LeftButton);
    } else if (act == QLatin1String("change password")) {
        QTRY_VERIFY(!dashboard->state().isLoading);
        QTest::mouseClick(dashboard->findChild<QAbstractButton*>(QStringLiteral("changePasswordButton")),
                          Qt::LeftButton);
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = dashboard->findChild<QDialog*>(QStringLiteral("changePasswordDialog"))));
        typeInto(*dialog, QStringLiteral("currentPasswordField"), QStringLiteral("secret"));
        typeInto(*dialog, QStringLiteral("newPasswordField"), QStringLiteral("secret2"));
        typeInto(*dialog, QStringLiteral("confirmPasswordField"), QStringLiteral("secret2"));
        // The dashboard has a button of this same name, so the search starts from the dialog.
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("changePasswordButton")), Qt::LeftButton);
    }

    // Back to sign-in once, with the hub's message and the user name as it was sent.
    QPointer<LoginScreen> login;
    QTRY_VERIFY((login = qobject_cast<LoginScreen*>(shell.currentScreen())));
    QVERIFY(dashboard.isNull());
    QVERIFY(!shell.api().token());
    QTRY_COMPARE(login->findChild<QLabel*>(QStringLiteral("loginError"))->text(),
                 QStringLiteral("Session expired or invalid: sign in again"));
    QCOMPARE(login->username(), QStringLiteral("admin"));
    QCOMPARE(shell.findChildren<QDialog*>().size(), 0);
    // The count is taken once sign-in is back; any retry in the next half second would raise it.
    const qsizetype sent = hub.requests().size();
    QTest::qWait(500);
    QCOMPARE(shell.currentScreen(), login.data());
    // Nothing is sent again, with the token or without.
    QCOMPARE(hub.requests().size(), sent);
    if (!refused.isEmpty())
        QCOMPARE(hub.requestCount(refused), 1);
    if (act == QLatin1String("approve all")) {
        // Of the six selected, requests 1 to 4 may already be out when the first refusal arrives;
        // 5 and 6 must never leave.
        QCOMPARE(hub.requestCount(QStringLiteral("/api/auth/approve/5")), 0);
        QCOMPARE(hub.requestCount(QStringLiteral("/api/auth/approve/6")), 0);
    }

    // Signing in again: a new dashboard, loaded as after the first sign-in.
    serveLoads();
    // Only the password is typed, since the user name was kept from the first sign-in.
    typeInto(*login, QStringLiteral("passwordField"), QStringLiteral("secret"));
    QTest::mouseClick(login->findChild<QAbstractButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
    QTRY_VERIFY((dashboard = qobject_cast<DashboardScreen*>(shell.currentScreen())));
    QTRY_VERIFY(!dashboard->state().isLoading);
    // The refused token went with the session: the sign-in carries none.
    const auto signIns = std::count_if(hub.requests().cbegin(), hub.requests().cend(), [](const FakeHub::Request& r) {
        return r.path() == QLatin1String("/api/auth/login") && !r.headers.contains("authorization");
    });
    // One sign-in from the start and one from just now; a second one still carrying the old token
    // would leave this at 1.
    QCOMPARE(signIns, 2);
    QCOMPARE(hub.requests().last().headers.value("authorization"), QByteArray("Bearer tok"));
}

// Supplies main() with an application object. The moc file is included because the Q_OBJECT class
// is defined in this source file, not in a header.
QTEST_MAIN(TestAdminShell)
#include "test_admin_shell.moc"
