/*
 * Opens the dashboard against a fake hub and checks when it asks for updates and what becomes of
 * the answer. Each test sets the reply for the check's path, opens the dashboard with a chosen
 * delay, then looks at the hub's request list, the live UpdateDialog widgets and the fixture's
 * notices. The reply has to be set before the opening, since the check then follows without a
 * further call from the test.
 */
#include "fixtures/all_widgets.h"
#include "fixtures/dashboard_fixture.h"

#include "dialogs/update_dialog.h"

#include <QPushButton>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString kCheck = QStringLiteral("/api/updates/check");

Timings checkAfter(std::chrono::milliseconds delay)
{
    Timings timings = DashboardFixture::fastTimings();
    timings.updateCheckDelay = delay;
    return timings;
}

} // namespace

class TestDashboardUpdates : public QObject {
    Q_OBJECT
private slots:
    void checksOnceThreeSecondsAfterOpening();
    void goneDashboardSendsNothing();
    void failedCheckLeavesTheDashboardAsItWas_data();
    void failedCheckLeavesTheDashboardAsItWas();
    void forcedDialogGoesWithTheDashboard();
};

void TestDashboardUpdates::checksOnceThreeSecondsAfterOpening()
{
    DashboardFixture f;
    f.hub().setReply(kCheck, {200, R"({"updateAvailable":true,"latestVersion":"2.0.0"})"});
    // Taken before the opening, so the gap checked below also includes the loading. It is a lower
    // bound only; the 8000 ms wait sets the upper one.
    const auto openedAt = std::chrono::steady_clock::now();
    QVERIFY(f.openLoaded(checkAfter(Timings{}.updateCheckDelay)));
    // The load is over and no check has gone out, so loading alone does not trigger it.
    QCOMPARE(f.hub().requestCount(kCheck), 0);

    QTRY_COMPARE_WITH_TIMEOUT(f.hub().requestCount(kCheck), 1, 8000);
    const FakeHub::Request check = f.hub().requests().last();
    QVERIFY(check.arrivedAt - openedAt >= 3000ms);
    QCOMPARE(check.headers.value("authorization"), QByteArray("Bearer tok"));

    // Shown over the whole dashboard, inside its window.
    QTRY_COMPARE(allWidgets<UpdateDialog>().size(), 1);
    UpdateDialog* dialog = allWidgets<UpdateDialog>().first();
    QCOMPARE(dialog->parentWidget(), f.screen.get());
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(!dialog->isWindow());
    // A child's geometry is in its parent's coordinates, hence rect(), which starts at 0,0.
    QCOMPARE(dialog->geometry(), f.screen->rect());

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("laterButton")), Qt::LeftButton);
    QTRY_VERIFY(allWidgets<UpdateDialog>().isEmpty());
    // Further loads do not ask again: one check per dashboard.
    const int loads = f.loadsStarted();
    QTest::mouseClick(f.button(QStringLiteral("refreshButton")), Qt::LeftButton);
    // The count has to rise first: isLoading is also false before the refresh begins, so waiting
    // for it alone could pass too early.
    QTRY_COMPARE(f.loadsStarted(), loads + 1);
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(f.hub().requestCount(kCheck), 1);
    QVERIFY(f.notices.isEmpty());
}

void TestDashboardUpdates::goneDashboardSendsNothing()
{
    DashboardFixture f;
    f.hub().setReply(kCheck, {200, R"({"updateAvailable":true})"});
    f.open(checkAfter(200ms));
    f.screen.reset();

    // A second dashboard's check shows when the first one's would have come by.
    const auto secondAt = std::chrono::steady_clock::now();
    QVERIFY(f.openLoaded(checkAfter(400ms)));
    QTRY_COMPARE(f.hub().requestCount(kCheck), 1);
    // A check left over from the first dashboard would come about 200 ms after its opening,
    // satisfy the count above and fail here, as 200 is below 400.
    QVERIFY(f.hub().requests().last().arrivedAt - secondAt >= 400ms);
    QTRY_COMPARE(allWidgets<UpdateDialog>().size(), 1);
    QCOMPARE(allWidgets<UpdateDialog>().first()->parentWidget(), f.screen.get());
}

void TestDashboardUpdates::failedCheckLeavesTheDashboardAsItWas_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no update") << 200 << QByteArray(R"({"updateAvailable":false})");
    QTest::newRow("hub failure") << 500 << QByteArray(R"({"error":"update service down"})");
    // Announces an update but gives the changelog as an object; no dialog may come of it either.
    QTest::newRow("wrong kind") << 200 << QByteArray(R"({"updateAvailable":true,"changelog":{"en":"x"}})");
}

void TestDashboardUpdates::failedCheckLeavesTheDashboardAsItWas()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    DashboardFixture f;
    f.hub().setReply(kCheck, {status, body});
    int answered = 0;
    // Counts replies sent, not requests received, so the wait below starts once the answer has
    // left the hub.
    connect(&f.hub(), &FakeHub::replySent, this,
            [&answered](const HttpRequest& request) { answered += request.path() == kCheck; });
    QVERIFY(f.openLoaded(checkAfter(50ms)));
    QTRY_COMPARE(answered, 1);
    QTest::qWait(200); // a dialog or a notice would be up by now
    QVERIFY(allWidgets<UpdateDialog>().isEmpty());
    QVERIFY(f.notices.isEmpty());
    QVERIFY(f.screen->isVisible());
}

void TestDashboardUpdates::forcedDialogGoesWithTheDashboard()
{
    DashboardFixture f;
    f.hub().setReply(kCheck, {200, R"({"updateAvailable":true,"isForceUpdate":true})"});
    QVERIFY(f.openLoaded(checkAfter(50ms)));
    QTRY_COMPARE(allWidgets<UpdateDialog>().size(), 1);
    // The dialog must really be up before the screen goes, or its absence afterwards would prove
    // nothing.
    QTRY_VERIFY(allWidgets<UpdateDialog>().first()->isVisible());

    // A forced dialog refuses the user, not its screen's end: no window stays behind.
    f.screen.reset();
    QTRY_VERIFY(allWidgets<UpdateDialog>().isEmpty());
}

QTEST_MAIN(TestDashboardUpdates)
#include "test_dashboard_updates.moc"
