#include "fixtures/all_widgets.h"
#include "fixtures/console_recorder.h"
#include "fixtures/fake_hub.h"
#include "fixtures/stand_in_hub.h"

#include "core/coro.h"
#include "dialogs/update_checker.h"
#include "dialogs/update_dialog.h"
#include "services/api_service.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QString kPath = QStringLiteral("/api/updates/check");

// Runs one check to its end and keeps its result; a check must never raise.
QCoro::Task<> runCheck(QWidget* context, ApiService& api, std::optional<bool>& result, bool& raised)
{
    // The task runs detached, so an exception leaving it would not reach the test function. It is
    // turned into a flag that the test can check.
    try {
        const bool shown = co_await UpdateChecker::checkForUpdate(context, api);
        // Set only after the await: empty means the check is still running, false that no dialog
        // was shown, true that one was shown and has closed.
        result = shown;
    } catch (...) {
        raised = true;
    }
}

QString labelText(const QWidget& root, const QString& name)
{
    const auto* label = root.findChild<QLabel*>(name);
    // A missing label gives a text such as "<no offerTitle>", so the comparison fails with a
    // readable name instead of crashing on a null pointer.
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

class TestUpdateChecker : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void unreachableHubIsSilent();
    void standInHubAnnouncement_data();
    void standInHubAnnouncement();
};

void TestUpdateChecker::replies_data()
{
    // Rows must stream their values in this column order and with these types. A plain string
    // literal is stored as a QString, which is why the texts below need no wrapping.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("screenGoesFirst");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("changelog");
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<bool>("forced");

    const QString fixes = QStringLiteral("Bug fixes and improvements");
    const QString available = QStringLiteral("Update Available");
    // Adds a row in which no dialog may open. The expected texts stay empty because replies()
    // compares them only when shown is true.
    auto none = [](const char* name, int status, const QByteArray& body, bool screenGoesFirst = false) {
        QTest::newRow(name) << status << body << screenGoesFirst << false << QString() << QString() << QString()
                            << QString() << false;
    };
    none("no update", 200, R"({"updateAvailable":false,"latestVersion":"2.0.0"})");
    // Only the JSON boolean true announces an update; the text "true", the number 1 and null all
    // count as no update.
    none("updateAvailable as text", 200, R"({"updateAvailable":"true","latestVersion":"2.0.0"})");
    none("updateAvailable as 1", 200, R"({"updateAvailable":1})");
    none("updateAvailable null", 200, R"({"updateAvailable":null})");
    none("empty reply", 200, "{}");
    // A text field of the wrong type rejects the whole reply, even though updateAvailable is true.
    // Compare the null row below, where the same fields fall back to defaults.
    none("latestVersion a number", 200, R"({"updateAvailable":true,"latestVersion":2})");
    none("downloadUrl an object", 200, R"({"updateAvailable":true,"downloadUrl":{"href":"https://x.example"}})");
    none("changelog a list", 200, R"({"updateAvailable":true,"changelog":["fixes"]})");
    none("changelog true", 200, R"({"updateAvailable":true,"changelog":true})");
    none("404", 404, R"({"error":"Not found"})");
    // The status decides before the body does: updateAvailable is true here, yet a 500 shows
    // nothing.
    none("500 with text", 500, R"({"updateAvailable":true,"error":"boom"})");
    none("not JSON", 200, "<html>update</html>");
    none("a list", 200, "[true]");
    none("screen gone before the reply", 200, R"({"updateAvailable":true,"latestVersion":"2.0.0"})", true);

    QTest::newRow("only updateAvailable") << 200 << QByteArray(R"({"updateAvailable":true})") << false << true
                                          << available << "v" << fixes << "" << false;
    // Null is treated like an absent field: the version line is a bare "v", the changelog is the
    // standard sentence and the address is empty.
    QTest::newRow("nulls take the defaults")
        << 200
        << QByteArray(R"({"updateAvailable":true,"latestVersion":null,"downloadUrl":null,"changelog":null,)"
                      R"("isForceUpdate":null})")
        << false << true << available << "v" << fixes << "" << false;
    // A wrongly typed isForceUpdate does not reject the reply as a wrongly typed text does; the
    // update is still offered, just not forced.
    QTest::newRow("isForceUpdate as text")
        << 200 << QByteArray(R"({"updateAvailable":true,"latestVersion":"1.3.0","isForceUpdate":"true"})") << false
        << true << available << "v1.3.0" << fixes << "" << false;
    QTest::newRow("isForceUpdate as 1") << 200 << QByteArray(R"({"updateAvailable":true,"isForceUpdate":1})") << false
                                        << true << available << "v" << fixes << "" << false;
    // The tags in the changelog and the space in the address must arrive unchanged, and the
    // unknown "extra" field is ignored.
    QTest::newRow("everything, forced")
        << 200
        << QByteArray(
               R"({"updateAvailable":true,"latestVersion":"2.0.1","downloadUrl":"https://updates.example/a b.msi",)"
               R"("changelog":"<b>Safer</b> eject","isForceUpdate":true,"extra":[1,2]})")
        << false << true << "Update Required"
        << "v2.0.1"
        << "<b>Safer</b> eject"
        << "https://updates.example/a b.msi" << true;
    // An empty text is a value of its own: the changelog stays empty and does not become the
    // standard sentence, unlike a null or absent one.
    QTest::newRow("empty texts stay empty")
        << 200 << QByteArray(R"({"updateAvailable":true,"latestVersion":"","changelog":"","downloadUrl":""})") << false
        << true << available << "v"
        << ""
        << "" << false;
}

void TestUpdateChecker::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, screenGoesFirst);
    QFETCH(bool, shown);
    QFETCH(QString, title);
    QFETCH(QString, version);
    QFETCH(QString, changelog);
    QFETCH(QString, downloadUrl);
    QFETCH(bool, forced);

    FakeHub hub;
    hub.setReply(kPath, {status, body});
    // The hold is set before the check starts, so the reply cannot overtake the destruction of the
    // screen.
    if (screenGoesFirst)
        hub.hold(kPath);
    ApiService api(hub.baseUrl());
    api.setToken(QStringLiteral("tok-1"));
    // Owned by a pointer so that a row can destroy the screen while the check is still waiting.
    auto screen = std::make_unique<QWidget>();
    screen->resize(900, 600);
    screen->show();
    // Declared before the recorder that refers to it, so it is destroyed after it.
    QStringList lines;
    const ConsoleRecorder recorder(lines);

    std::optional<bool> result;
    bool raised = false;
    coro::startDetached(runCheck(screen.get(), api, result, raised), QStringLiteral("Update check"));
    if (screenGoesFirst) {
        // Waits until the request has arrived at the hub. The screen then disappears during the
        // wait for the reply, not before the request was sent.
        QTRY_COMPARE(hub.held().size(), 1);
        screen.reset();
        hub.release();
    }

    if (shown) {
        QTRY_COMPARE(allWidgets<UpdateDialog>().size(), 1);
        UpdateDialog* dialog = allWidgets<UpdateDialog>().first();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), screen.get());
        QVERIFY(dialog->isModal());
        // The check must still be pending while its dialog is open.
        QVERIFY(!result);
        QCOMPARE(labelText(*dialog, QStringLiteral("offerTitle")), title);
        QCOMPARE(labelText(*dialog, QStringLiteral("updateVersion")), version);
        QCOMPARE(labelText(*dialog, QStringLiteral("updateChangelog")), changelog);
        QCOMPARE(dialog->offer().downloadUrl, downloadUrl);
        QCOMPARE(dialog->offer().forced, forced);
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("laterButton")) != nullptr, !forced);

        // The barrier closes only an update that is not forced.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(dialog->isVisible(), forced);
        if (forced) {
            // A forced dialog cannot be dismissed before its download has finished. The row starts
            // the download, steps the state by hand instead of waiting for the timer, and then
            // leaves by Escape.
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
            while (!dialog->state().downloadFinished)
                dialog->state().advance();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        QTRY_COMPARE(result, std::optional<bool>(true));
        // Closed dialogs do not pile up on the screen.
        QTRY_VERIFY(allWidgets<UpdateDialog>().isEmpty());
    } else {
        // The result is awaited first: once the check has returned false, the absence of a dialog
        // is final and not just early.
        QTRY_COMPARE(result, std::optional<bool>(false));
        QVERIFY(allWidgets<UpdateDialog>().isEmpty());
    }
    QVERIFY(!raised);
    QCOMPARE(screen == nullptr, screenGoesFirst);

    // One request with both parameters in order and the sign-in token; the request's
    // own line is the only line.
    QCOMPARE(hub.requests().size(), 1);
    const FakeHub::Request& request = hub.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, kPath + QStringLiteral("?app=admin&currentVersion=1.0.0"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(lines,
             QStringList{QStringLiteral("[API] GET %1%2?app=admin&currentVersion=1.0.0").arg(hub.baseUrl(), kPath)});
}

void TestUpdateChecker::unreachableHubIsSilent()
{
    ApiService api(unreachableBaseUrl());
    QWidget screen;
    screen.show();
    QStringList lines;
    const ConsoleRecorder recorder(lines);

    std::optional<bool> result;
    bool raised = false;
    coro::startDetached(runCheck(&screen, api, result, raised), QStringLiteral("Update check"));
    QTRY_COMPARE(result, std::optional<bool>(false));
    QVERIFY(!raised);
    QVERIFY(allWidgets<UpdateDialog>().isEmpty());
    // A failed request leaves the same single request line as a successful one, with no error line
    // after it.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("[API] GET ")));
}

void TestUpdateChecker::standInHubAnnouncement_data()
{
    QTest::addColumn<QString>("announcement");
    QTest::newRow("off") << "off";
    QTest::newRow("on") << "on";
    QTest::newRow("forced") << "forced";
}

void TestUpdateChecker::standInHubAnnouncement()
{
    QFETCH(QString, announcement);
    QProcessEnvironment environment;
    // The hub reads its announcement mode from this variable, so it must be in the environment
    // before the hub is constructed.
    environment.insert(QStringLiteral("HUB_UPDATE"), announcement);
    StandInHub hub(environment);
    QVERIFY2(hub.start(), qPrintable(hub.error()));
    ApiService api(hub.baseUrl());
    QWidget screen;
    screen.show();

    std::optional<bool> result;
    bool raised = false;
    coro::startDetached(runCheck(&screen, api, result, raised), QStringLiteral("Update check"));
    if (announcement == u"off") {
        // Allows 10 seconds, twice the usual limit of the QTRY macros. Returning below is possible
        // because the check has already ended.
        QTRY_COMPARE_WITH_TIMEOUT(result, std::optional<bool>(false), 10000);
        QVERIFY(allWidgets<UpdateDialog>().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(allWidgets<UpdateDialog>().size(), 1, 10000);
    UpdateDialog* dialog = allWidgets<UpdateDialog>().first();
    const QJsonObject update = StandInHub::settings().value(QStringLiteral("update")).toObject();
    const bool forced = announcement == u"forced";
    QCOMPARE(dialog->offer().forced, forced);
    QCOMPARE(labelText(*dialog, QStringLiteral("offerTitle")),
             forced ? QStringLiteral("Update Required") : QStringLiteral("Update Available"));
    QCOMPARE(labelText(*dialog, QStringLiteral("updateVersion")),
             u'v' + update.value(QStringLiteral("latestVersion")).toString());
    QCOMPARE(labelText(*dialog, QStringLiteral("updateChangelog")),
             update.value(QStringLiteral("changelog")).toString());
    QCOMPARE(dialog->offer().downloadUrl, update.value(QStringLiteral("downloadUrl")).toString());
    // The check returns once the dialog is finished, so the dialog is closed from code here; the
    // ways a user can close it are not the subject.
    dialog->reject();
    QTRY_COMPARE(result, std::optional<bool>(true));
    QVERIFY(!raised);
}

QTEST_MAIN(TestUpdateChecker)
#include "test_update_checker.moc"
