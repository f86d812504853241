/*
 * Walks the admin shell from the splash through sign-in to the dashboard, and checks its minimum
 * size inside a main window. The first two tests move the shell on by calling the callbacks its
 * current screen hands out, then poll with the QTRY macros, since a new screen may appear only
 * after events have run. The sign-in test talks to a FakeHub so that it can see which requests
 * were made; the others need no replies and use an unreachable address.
 */
#include "fixtures/fake_hub.h"

#include "features/dashboard/dashboard_screen.h"
#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "shell/admin_shell.h"

#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <algorithm>

class TestAdminShell : public QObject {
    Q_OBJECT
private slots:
    void flowGoesForwardWithOneApiService_data();
    void flowGoesForwardWithOneApiService();
    void signInShowsTheDashboardMadeBehindIt();
    void theMainWindowKeepsTheShellsMinimum();
};

void TestAdminShell::flowGoesForwardWithOneApiService_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("token") << QStringLiteral("abc123");
    // Even an empty token must lead to the dashboard: moving forward hangs on the callback being
    // called, not on what it carries.
    QTest::newRow("empty token") << QString();
}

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

    // Held as a copy, so it can be called again once the splash is no longer the current screen.
    const auto onServerReady = splash->onServerReady();
    onServerReady();
    // A QPointer turns null when its widget is destroyed, which lets the end of the test ask
    // whether the sign-in screen was deleted without touching freed memory.
    QPointer<QWidget> shownAfterFirstCall;
    QTRY_VERIFY((shownAfterFirstCall = qobject_cast<LoginScreen*>(shell.currentScreen())));
    QVERIFY(!shell.state().showSplash);

    // A second ready call changes nothing: the same sign-in screen stays.
    onServerReady();
    // Gives a wrongly queued second switch time to happen; comparing at once could pass too early.
    QTest::qWait(50);
    QCOMPARE(shell.currentScreen(), shownAfterFirstCall.data());

    auto* login = qobject_cast<LoginScreen*>(shell.currentScreen());
    QCOMPARE(&login->api(), &shell.api());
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
    // Reads the hub's list afresh on each call, so it serves both the check before sign-in and the
    // polling after it.
    const auto askedForUsers = [&] {
        return std::any_of(hub.requests().cbegin(), hub.requests().cend(), [](const FakeHub::Request& request) {
            return request.target == QLatin1String("/api/admin/users");
        });
    };

    // Made behind the sign-in screen, out of sight, and asking the hub nothing.
    QPointer<DashboardScreen> prepared;
    QTRY_VERIFY((prepared = shell.findChild<DashboardScreen*>()));
    QVERIFY(!prepared->isVisible());
    QTest::qWait(200);
    QVERIFY(!askedForUsers());

    qobject_cast<LoginScreen*>(shell.currentScreen())->onLoginSuccess()(QStringLiteral("tok"));
    // It must be the very object found before sign-in, and the count below shows that no second
    // dashboard was made.
    QTRY_COMPARE(shell.currentScreen(), prepared.data());
    QTRY_VERIFY(prepared->isVisible());
    QTRY_VERIFY(askedForUsers());
    QCOMPARE(shell.findChildren<DashboardScreen*>().size(), 1);
}

void TestAdminShell::theMainWindowKeepsTheShellsMinimum()
{
    // As the host holds it: the window cannot be made smaller than every screen needs.
    QMainWindow window;
    // The window takes ownership of the shell and deletes it with itself.
    window.setCentralWidget(new AdminShell(unreachableBaseUrl()));
    window.show();
    window.resize(480, 400);
    QCoreApplication::processEvents();
    QVERIFY2(window.width() >= AdminShell::kMinimumSize.width() && window.height() >= AdminShell::kMinimumSize.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(window.width()).arg(window.height())));
}

QTEST_MAIN(TestAdminShell)
#include "test_admin_shell.moc"
