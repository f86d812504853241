/*
 * Drives the shell through its own widgets against a running hub, from sign-in to approving a
 * sign-up, breaking a lock, ejecting the drive and putting it back. A single long test method does
 * this in order, and each stage starts from what the one before left behind, so the stages cannot
 * be swapped or run alone. Input goes in through fields and buttons; results are read from the
 * dashboard's live state and from a list that gathers its toasts. Separate ApiService clients
 * change the hub from outside, which makes the dashboard notice the change by itself.
 */
#include "fixtures/coro_test.h"
#include "fixtures/settled_rows.h"
#include "fixtures/stand_in_hub.h"
#include "fixtures/typing.h"

#include "features/dashboard/dashboard_screen.h"
#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "services/api_service.h"
#include "shell/admin_shell.h"
#include "ui/confirm_dialog.h"
#include "ui/text_field.h"
#include "ui/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

namespace {

// Milliseconds allowed for steps that depend on the hub. The QTRY macros poll and go on as soon as
// the condition holds, so the full time is spent only on a failure; those without a timeout use Qt
// Test's default of five seconds.
constexpr int kWait = 15000;

// Signs in as `username` through the hub's client interface; the token, empty on failure.
QString tokenFor(const QString& baseUrl, const QString& username, const QString& password)
{
    ApiService client(baseUrl);
    const Outcome<QJsonObject> reply =
        runToEnd(client.post(QStringLiteral("/api/auth/login"), QJsonObject{{QStringLiteral("username"), username},
                                                                            {QStringLiteral("password"), password}}));
    // A failed call has no value, and a reply without a token turns into an empty string, so
    // callers need only one check for both.
    return reply.value ? reply.value->value(QStringLiteral("token")).toString() : QString();
}

// The field comes as a pointer to member, so the same search serves sign-ups, users and files. Its
// text is read through the list that holds the row, and a row without that text never matches.
template <class Row, class Field>
bool hasRecord(const hub_rows::List<Row>& records, Field Row::*field, const QString& value)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const Row& row) { return records.text(row.*field) == value; });
}

} // namespace

// The console's shell, sign-in and dashboard against the real stand-in hub, started
// on a free port with a fresh data folder and the real timings.
class TestDashboardEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runTheHubFromTheDashboard();

private:
    QAbstractButton* visibleButton(const QString& accessibleName) const;

    StandInHub _hub;
    QString _baseUrl;
    // Borrowed from the shell, which lives on the test method's stack: valid from the sign-in
    // until that method returns. visibleButton() relies on it being set.
    DashboardScreen* _dashboard = nullptr;
};

void TestDashboardEndToEnd::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // against a hub that did not start.
    QVERIFY2(_hub.start(), qPrintable(_hub.error()));
    _baseUrl = _hub.baseUrl();
}

QAbstractButton* TestDashboardEndToEnd::visibleButton(const QString& accessibleName) const
{
    // isVisible() and isEnabled() also take the parents into account, so a button on a hidden page
    // or under disabled content is passed over. Null means none is ready yet, which lets callers
    // poll this method.
    for (QAbstractButton* button : _dashboard->findChildren<QAbstractButton*>())
        if (button->accessibleName() == accessibleName && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

void TestDashboardEndToEnd::runTheHubFromTheDashboard()
{
    const QJsonObject settings = StandInHub::settings();
    const QString adminName = settings.value(QStringLiteral("adminUsername")).toString();
    const QString adminPassword = settings.value(QStringLiteral("adminPassword")).toString();
    // Missing settings stop the test here instead of showing up later as a sign-in that times out.
    QVERIFY(!adminName.isEmpty() && !adminPassword.isEmpty());

    // Past the boot screen, as once the hub answers; then sign in by typing.
    AdminShell shell(_baseUrl);
    shell.resize(1280, 800);
    shell.show();
    // onServerReady() hands back a callback and the second pair of parentheses runs it, so the
    // test itself reports the hub as ready.
    qobject_cast<AdminSplashScreen*>(shell.currentScreen())->onServerReady()();
    LoginScreen* login = nullptr;
    // The macro evaluates its expression anew on each try, so the cast is repeated until the login
    // screen is current, and the pointer is then already stored.
    QTRY_VERIFY((login = qobject_cast<LoginScreen*>(shell.currentScreen())));
    typeInto(*login, QStringLiteral("usernameField"), adminName);
    QLineEdit* password = login->findChild<TextField*>(QStringLiteral("passwordField"))->edit();
    QTest::keyClicks(password, adminPassword);
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT((_dashboard = qobject_cast<DashboardScreen*>(shell.currentScreen())), kWait);

    // Keeps each toast with its error flag in order of arrival. Later steps compare by index, so
    // an extra notice anywhere would make them fail.
    QList<std::pair<QString, bool>> notices;
    connect(_dashboard->findChild<Toast*>(QStringLiteral("toast")), &Toast::shown, _dashboard,
            [&](const QString& message, bool isError) {
                notices.append({message, isError});
            });
    // Held by reference so that each poll below sees the current state; a copy would stay as it
    // was at this point.
    const DashboardScreenState& state = _dashboard->state();
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading, kWait);
    QVERIFY(state.health);
    QTRY_COMPARE(_dashboard->findChild<QLabel*>(QStringLiteral("statusText"))->text(), QStringLiteral("HUB ACTIVE"));
    QVERIFY(state.usbConnected && state.usbInfo);
    QVERIFY(!state.pendingUsers.isEmpty() && !state.locks.isEmpty());
    // The event channel is up once the hub counts this console among its clients.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The lambda is called inside the polled expression, so every try sends a new health
            // request, and a failed one counts as not yet connected. Without this wait, the
            // sign-up below could happen before the channel is open and its event would be lost.
            ApiService probe(_baseUrl);
            const Outcome<QJsonObject> health = runToEnd(probe.get(QStringLiteral("/api/health")));
            return health.value && health.value->value(QStringLiteral("connectedUsers")).toInt() >= 1;
        }(),
        kWait);

    // A sign-up through the hub's client interface, then a file shared by a demo user:
    // each one's event reloads the dashboard, which then lists it.
    const QString invite = state.health->value(QStringLiteral("inviteCode")).toString();
    ApiService client(_baseUrl);
    QVERIFY(!runToEnd(client.post(QStringLiteral("/api/auth/register"),
                                  QJsonObject{{QStringLiteral("username"), QStringLiteral("sam")},
                                              {QStringLiteral("password"), QStringLiteral("sam-pass")},
                                              {QStringLiteral("displayName"), QStringLiteral("Sam Reyes")},
                                              {QStringLiteral("inviteCode"), invite}}))
                 .error);
    QTRY_VERIFY_WITH_TIMEOUT(hasRecord(state.pendingUsers, &hub_rows::Signup::username, QStringLiteral("sam")), kWait);
    ApiService maya(_baseUrl);
    maya.setToken(
        tokenFor(_baseUrl, QStringLiteral("maya"), settings.value(QStringLiteral("demoPassword")).toString()));
    // Checked by itself so that a failed sign-in is not mistaken for a refused file.
    QVERIFY(!maya.token()->isEmpty());
    QVERIFY(!runToEnd(maya.post(QStringLiteral("/api/files"),
                                QJsonObject{{QStringLiteral("filename"), QStringLiteral("slides.pdf")},
                                            {QStringLiteral("file_size"), 250000}}))
                 .error);
    QTRY_VERIFY_WITH_TIMEOUT(hasRecord(state.files, &hub_rows::File::filename, QStringLiteral("slides.pdf")), kWait);
    // Reloads caused by events are silent, so the approval's notice will be the first in the list.
    QVERIFY(notices.isEmpty());

    // Approve Sam from the row.
    auto* tabs = _dashboard->findChild<QTabBar*>(QStringLiteral("dashboardTabs"));
    // A reload still running is allowed to finish before the button is looked up, because new rows
    // could replace the one just found.
    tabs->setCurrentIndex(0);
    QTRY_VERIFY(!state.isLoading);
    QAbstractButton* approve = nullptr;
    QTRY_VERIFY((approve = visibleButton(QStringLiteral("Approve Sam Reyes"))));
    waitForRowsToSettle();
    approve->click();
    QTRY_VERIFY_WITH_TIMEOUT(hasRecord(state.users, &hub_rows::User::username, QStringLiteral("sam")), kWait);
    // Compared without waiting: by the time the user list has the new name, the pending list must
    // have lost it and the notice must have been shown.
    QVERIFY(!hasRecord(state.pendingUsers, &hub_rows::Signup::username, QStringLiteral("sam")));
    QCOMPARE(notices.first(), std::pair(QStringLiteral("User approved"), false));

    // Break the first lock.
    tabs->setCurrentIndex(3);
    // Count and file name are taken before the click, since the broken lock's row will be gone
    // afterwards. With 2 locks at this point, the wait below ends at 1.
    const qsizetype locks = state.locks.size();
    const QString lockedFile = state.locks.text(state.locks[0].filename).value_or(QString());
    QAbstractButton* breakLock = nullptr;
    QTRY_VERIFY((breakLock = visibleButton(QStringLiteral("Break lock on %1").arg(lockedFile))));
    QTRY_VERIFY(!state.isLoading);
    waitForRowsToSettle();
    breakLock->click();
    QTRY_COMPARE_WITH_TIMEOUT(state.locks.size(), locks - 1, kWait);
    QTRY_COMPARE(notices.size(), 2);
    QCOMPARE(notices[1], std::pair(QStringLiteral("Lock broken"), false));

    // Safe eject: the cover comes up, and stays through "Check Again" while the
    // drive is out.
    ConfirmDialog::answerNextWith(ConfirmDialog::Answer::Confirm);
    // The answer was queued before this click, so the confirmation needs no button press from the
    // test.
    _dashboard->findChild<QAbstractButton*>(QStringLiteral("safeEjectButton"))->click();
    QWidget* overlay = _dashboard->findChild<QWidget*>(QStringLiteral("usbOverlay"));
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 3, kWait);
    QCOMPARE(notices[2], std::pair(QStringLiteral("✅ USB ejected safely. You can remove the drive."), false));
    QAbstractButton* checkAgain = overlay->findChild<QAbstractButton*>(QStringLiteral("checkAgainButton"));
    checkAgain->click();
    // No wait here: click() runs its handlers before it returns, so the load must already be
    // marked as running.
    QVERIFY(state.isLoading);
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading, kWait);
    // The reload finished, yet the hub still reports the drive as out, so the cover must not have
    // been lifted by the load alone.
    QVERIFY(!state.usbConnected);
    QVERIFY(overlay->isVisible());

    // The drive goes back in: the hub's event reloads the dashboard and the cover goes.
    ApiService admin(_baseUrl);
    admin.setToken(tokenFor(_baseUrl, adminName, adminPassword));
    QVERIFY(!runToEnd(admin.post(QStringLiteral("/api/admin/usb-reinsert"))).error);
    QTRY_VERIFY_WITH_TIMEOUT(state.usbConnected, kWait);
    QTRY_VERIFY(!overlay->isVisible());
    // The drive's return adds no notice: the three are the approval, the broken lock and the
    // eject.
    QCOMPARE(notices.size(), 3);
    QVERIFY(std::none_of(notices.cbegin(), notices.cend(), [](const auto& notice) { return notice.second; }));
}

QTEST_MAIN(TestDashboardEndToEnd)
#include "test_dashboard_e2e.moc"
