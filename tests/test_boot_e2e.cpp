#include "fixtures/console_recorder.h"

#include "features/login/login_screen.h"
#include "features/splash/splash_screen.h"
#include "shell/admin_shell.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Stops a process started by the console's shell and what the shell started.
void stopProcessTree(qint64 pid)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            ::kill(entry.toInt(), SIGTERM);
    }
    ::kill(pid, SIGTERM);
}

} // namespace

// The console as built, beside data/ with server_core/ in the folder above, boots the
// real stand-in hub on the hub port and reaches the sign-in screen.
class TestBootEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void bootsTheHubAndReachesSignIn();
};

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
    const QString script = QDir::cleanPath(QStringLiteral(VELMORA_SOURCE_DIR "/server_core/src/index.js"));
    QVERIFY2(lines.contains(QStringLiteral("[BOOT] Found server at: ") + script), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(QStringLiteral("[BOOT] Health check OK — server is running")));
    QTRY_VERIFY(!lines.filter(QRegularExpression(QStringLiteral(R"(^\[SERVER\] Hub listening on )"))).isEmpty());

    stopProcessTree(started.match(startLines.first()).captured(1).toLongLong());
}

QTEST_MAIN(TestBootEndToEnd)
#include "test_boot_e2e.moc"
