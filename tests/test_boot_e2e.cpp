#include "fixtures/console_recorder.h"
#include "fixtures/process_tree.h"

#include "core/constants.h"
#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "shell/admin_shell.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// The console as built, beside data/ and run from the checkout, boots the real
// stand-in hub on the hub port and reaches the sign-in screen.
class TestBootEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bootsTheHubAndReachesSignIn();
    void aTakenPortEndsTheBootAndTryAgainBootsAnew();
};

void TestBootEndToEnd::initTestCase()
{
    // Another program on the port would answer the health check in the hub's place,
    // or keep the hub from starting: say so now rather than after a long wait.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, constants::kHubPort)) {
        QFAIL(qPrintable(
            QStringLiteral("port %1 is in use by another program; stop it and run again").arg(constants::kHubPort)));
    }
    // From the checkout, as `./dev run` starts the console: it finds server_core/
    // there wherever the build folder is.
    QVERIFY(QDir::setCurrent(QStringLiteral(VELMORA_SOURCE_DIR)));
}

void TestBootEndToEnd::bootsTheHubAndReachesSignIn()
{
    QTemporaryDir hubData;
    QVERIFY(hubData.isValid());
    // The hub inherits the console's environment: keep its data out of the checkout.
    qputenv("HUB_DATA_DIR", hubData.path().toLocal8Bit());
    QStringList lines;
    const ConsoleRecorder recorder(lines);

    std::unique_ptr<QWidget> root(AdminApp::build());
    auto* shell = qobject_cast<AdminShell*>(root.get());
    QVERIFY(shell);
    root->show();
    QVERIFY(qobject_cast<AdminSplashScreen*>(shell->currentScreen()));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(shell->currentScreen()), 30000);

    const QRegularExpression started(QStringLiteral(R"(^\[BOOT\] Node\.js process started PID=(\d+)$)"));
    const QStringList startLines = lines.filter(started);
    QCOMPARE(startLines.size(), 1);
    // Found beside the build folder or, where that is elsewhere, in the current one.
    const QString found = QStringLiteral("[BOOT] Found server at: ");
    const QStringList foundLines = lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(found)));
    QVERIFY2(foundLines.size() == 1, qPrintable(lines.join(u'\n')));
    QCOMPARE(QFileInfo(foundLines.first().mid(found.size())).canonicalFilePath(),
             QFileInfo(QStringLiteral(VELMORA_SOURCE_DIR "/server_core/src/index.js")).canonicalFilePath());
    QVERIFY(lines.contains(QStringLiteral("[BOOT] Health check OK — server is running")));
    QTRY_VERIFY(!lines.filter(QRegularExpression(QStringLiteral(R"(^\[SERVER\] Hub listening on )"))).isEmpty());

    signalProcessTree(started.match(startLines.first()).captured(1).toLongLong());
}

void TestBootEndToEnd::aTakenPortEndsTheBootAndTryAgainBootsAnew()
{
    QTemporaryDir hubData;
    QVERIFY(hubData.isValid());
    qputenv("HUB_DATA_DIR", hubData.path().toLocal8Bit());
    QStringList lines;
    const ConsoleRecorder recorder(lines);
    // Another program holds the hub's port: it takes each connection and says nothing.
    auto holder = std::make_unique<QTcpServer>();
    QVERIFY(holder->listen(QHostAddress::LocalHost, 8080));
    int healthAttempts = 0;
    connect(holder.get(), &QTcpServer::newConnection, holder.get(), [&] {
        while (QTcpSocket* socket = holder->nextPendingConnection()) {
            ++healthAttempts;
            socket->setParent(holder.get());
        }
    });

    std::unique_ptr<QWidget> root(AdminApp::build());
    auto* shell = qobject_cast<AdminShell*>(root.get());
    root->show();
    auto* splash = qobject_cast<AdminSplashScreen*>(shell->currentScreen());
    QVERIFY(splash);
    QTRY_VERIFY_WITH_TIMEOUT(splash->state().bootFailed, 30000);
    QCOMPARE(splash->state().statusText, QStringLiteral("The hub stopped before it answered"));
    QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("failureDetail"))->text(),
             QStringLiteral("Port 8080 is already in use by another program"));
    QVERIFY(lines.contains(QStringLiteral("[BOOT] Server exited with code 1")));
    QVERIFY2(!lines.filter(QStringLiteral("[SERVER ERR] ")).isEmpty(), qPrintable(lines.join(u'\n')));
    // The poll stops after the end: not twenty attempts of up to 5 s each.
    QVERIFY2(healthAttempts >= 1 && healthAttempts < 20, qPrintable(QString::number(healthAttempts)));

    // The port free again, Try Again boots from the start and reaches sign-in.
    holder.reset();
    lines.clear();
    auto* tryAgain = splash->findChild<QAbstractButton*>(QStringLiteral("tryAgainButton"));
    QVERIFY(tryAgain->isVisible());
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(shell->currentScreen()), 30000);
    const QRegularExpression started(QStringLiteral(R"(^\[BOOT\] Node\.js process started PID=(\d+)$)"));
    const QStringList startLines = lines.filter(started);
    QCOMPARE(startLines.size(), 1);
    QVERIFY(lines.contains(QStringLiteral("[BOOT] Health check OK — server is running")));
    signalProcessTree(started.match(startLines.first()).captured(1).toLongLong());
}

QTEST_MAIN(TestBootEndToEnd)
#include "test_boot_e2e.moc"
