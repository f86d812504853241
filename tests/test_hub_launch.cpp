/*
 * Checks the search for the hub's entry script and its launch, using real files and real node
 * processes. A recorder fills one list of console lines per test, and the tests cut that list by
 * tag to get the relayed output, the exit notice and the PID. The children are small scripts in a
 * temporary folder that wait for a "go" file, so a test can inspect a running process before it
 * lets it end. Start and relay need a turning event loop, so the tests wait with helpers that keep
 * it running. Current directory, recorder and leftover children are reset around each test.
 */
#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "fixtures/files.h"
#include "fixtures/loop_watchdog.h"

#include "features/splash/hub_launch.h"
#include "features/splash/splash_screen.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <optional>

namespace {

// A folder name that breaks any command line built as text.
const QString kShellFolder = QStringLiteral("hub a&b;c|d 'q' \"x\" $HOME");
// Relative on purpose: it is joined to absolute folders, put after "../", and expected bare when
// the script is found in the current directory.
const QString kEntry = QStringLiteral("server_core/src/index.js");

// Signal 0 delivers nothing and just asks whether the process exists. A child that has ended but
// has not been collected by its parent still counts as alive.
bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// The test child: runs `body` in an async function. go() resolves once the test has
// created the file "go" beside the script, so the test decides when it ends.
QByteArray childScript(const QString& body)
{
    // `body` lands inside an async function, so it may use await. out() resolves when the write
    // has been handed over, which lets a pause() after it separate two writes. The interval in
    // go() must be cleared, since a running one would keep node from ending; the 60 second timer
    // is unref'd for the same reason.
    return QByteArrayLiteral(R"(const fs = require('fs');
const path = require('path');
const out = (bytes) => new Promise((done) => process.stdout.write(Buffer.from(bytes), done));
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const go = () => new Promise((done) => {
  const timer = setInterval(() => {
    if (fs.existsSync(path.join(__dirname, 'go'))) { clearInterval(timer); done(); }
  }, 20);
});
// A child left behind by a failed test ends by itself.
setTimeout(() => process.exit(99), 60000).unref();
(async () => {
)") + body.toUtf8()
           + QByteArrayLiteral("\n})();\n");
}

// The pieces of the lines that start with `prefix`, without it.
QStringList piecesAfter(const QStringList& lines, const QString& prefix)
{
    // Order is kept and lines with another tag are skipped. The closing bracket in the prefix
    // matters: "[SERVER] " does not match a line that begins with "[SERVER ERR] ". For "[SERVER]
    // next" the piece is "next".
    QStringList pieces;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            pieces << line.mid(prefix.size());
    }
    return pieces;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, not just around each function, so a row
// never sees lines or children of the row before it.
class TestHubLaunch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void findsFirstExistingCandidate_data();
    void findsFirstExistingCandidate();
    void baseFolderIsTheExecutablesFolder();
    void childOutputAndExitAreRelayed_data();
    void childOutputAndExitAreRelayed();
    void failedStartIsReported();
    void launchGivesTheLoopBackUntilStarted();
    void reportedPidIsTheHubs();

private:
    // Declared before the recorder that is given this list, so the list is destroyed after it.
    QStringList _lines;
    // Optional so that a new recorder can be made for each test and dropped at its end.
    std::optional<ConsoleRecorder> _recorder;
    QString _savedCurrent;
    // Children a test has started. A test adds the PID as soon as it has read it, so that a later
    // failed check does not leave the process running.
    QList<qint64> _pids;
};

void TestHubLaunch::init()
{
    _lines.clear();
    _savedCurrent = QDir::currentPath();
    _recorder.emplace(_lines);
}

// Runs after a failed check too, which leaves the test function early and may leave its child
// still waiting for the go file.
void TestHubLaunch::cleanup()
{
    _recorder.reset();
    // The test's temporary folder is a local of the test function and is gone by now. Without this
    // step the next test would begin in a removed directory.
    QDir::setCurrent(_savedCurrent);
    for (const qint64 pid : std::as_const(_pids)) {
        if (alive(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
    _pids.clear();
}

// The first row holds two copies of the script to fix the order: the base folder wins over its
// parent.
void TestHubLaunch::findsFirstExistingCandidate_data()
{
    // Folders are relative to a fresh temporary folder T; "%T" in the expected script
    // stands for it. An empty script means that none is found.
    QTest::addColumn<QStringList>("hubs"); // folders that hold server_core/src/index.js
    QTest::addColumn<QString>("base"); // base folder, absolute or under T
    QTest::addColumn<QString>("current"); // current directory, under T
    QTest::addColumn<QString>("script"); // the path reported
    QTest::addColumn<QString>("working"); // the folder that holds server_core, under T

    QTest::newRow("beside the executable, not the copy above") << QStringList{"hub/console", "hub"} << "hub/console"
                                                               << "run/deep"
                                                               << "%T/hub/console/" + kEntry << "hub/console";
    QTest::newRow("above the executable") << QStringList{"hub"} << "hub/console"
                                          << "run/deep"
                                          << "%T/hub/" + kEntry << "hub";
    // The path is reported as it was joined, not tidied: "hub/console/" plus "/" plus the entry
    // gives the double slash.
    QTest::newRow("base folder ending in a separator") << QStringList{"hub/console"} << "hub/console/"
                                                       << "run/deep"
                                                       << "%T/hub/console//" + kEntry << "hub/console";
    // A script found through the current directory is reported relative to it, so the expected
    // text has no "%T".
    QTest::newRow("in the current directory") << QStringList{"work"} << "elsewhere/console"
                                              << "work" << kEntry << "work";
    QTest::newRow("above the current directory") << QStringList{"work"} << "elsewhere/console"
                                                 << "work/run"
                                                 << "../" + kEntry << "work";
    // Going up from "/" leads to "/" again. The search must get past that and still try the
    // current directory.
    QTest::newRow("executable in the root, whose parent is itself") << QStringList{"work"} << "/"
                                                                    << "work" << kEntry << "work";
    QTest::newRow("shell characters in the folder name")
        << QStringList{kShellFolder + "/console"} << kShellFolder + "/console"
        << "run/deep"
        << "%T/" + kShellFolder + "/console/" + kEntry << kShellFolder + "/console";
    // The empty hub name puts the script directly in T. Base T/hub/console reaches up to T/hub and
    // current T/run/deep up to T/run, so neither gets as far as T.
    QTest::newRow("two levels above is too far") << QStringList{""} << "hub/console"
                                                 << "run/deep" << QString() << QString();
}

void TestHubLaunch::findsFirstExistingCandidate()
{
    QFETCH(QStringList, hubs);
    QFETCH(QString, base);
    QFETCH(QString, current);
    QFETCH(QString, script);
    QFETCH(QString, working);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Links in the temporary path are resolved first, so that the folders built from it and the
    // expected texts share one spelling.
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    for (const QString& hub : std::as_const(hubs))
        QVERIFY(writeFile(root + u'/' + hub + u'/' + kEntry, "// hub\n"));
    const QString baseFolder = base.startsWith(u'/') ? base : root + u'/' + base;
    QVERIFY(QDir().mkpath(baseFolder) && QDir().mkpath(root + u'/' + current));
    // Must come before the search, which looks for its relative candidates from here. The folder
    // is created above because changing into a missing one fails.
    QVERIFY(QDir::setCurrent(root + u'/' + current));

    const auto found = hub_launch::findEntryScript(baseFolder);
    // Finding nothing is silent: no result and no console line.
    if (script.isEmpty()) {
        QVERIFY(!found);
        QVERIFY(_lines.isEmpty());
        return;
    }
    QVERIFY(found);
    const QString expected = QString(script).replace(QStringLiteral("%T"), root);
    QCOMPARE(found->path, expected);
    // The working folder may be given relative to the current directory, so both sides are
    // resolved before they are compared.
    QCOMPARE(QFileInfo(found->workingFolder).canonicalFilePath(), QFileInfo(root + u'/' + working).canonicalFilePath());
    QCOMPARE(_lines, QStringList{QStringLiteral("[BOOT] Found server at: ") + expected});
}

// An empty executable path falls back to the current directory; any other gives the folder part of
// the path. The second path is never created here.
void TestHubLaunch::baseFolderIsTheExecutablesFolder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir::setCurrent(temp.path()));
    QCOMPARE(hub_launch::baseFolder(QString()), QDir::currentPath());
    QCOMPARE(hub_launch::baseFolder(QStringLiteral("/opt/hub/console/velmora")), QStringLiteral("/opt/hub/console"));
}

void TestHubLaunch::childOutputAndExitAreRelayed_data()
{
    // "%SCRIPT" and "%CWD" in the expected output stand for the script's absolute
    // path and the working folder.
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("relative"); // the script path as a relative candidate gives it
    QTest::addColumn<bool>("screenGone"); // the state object is gone before the child ends
    QTest::addColumn<QStringList>("out"); // lines relayed as "[SERVER] "
    QTest::addColumn<QStringList>("err"); // lines relayed as "[SERVER ERR] "
    QTest::addColumn<QStringList>("exit"); // "[BOOT] " pieces after the PID line

    // node makes argv[1] absolute, so the printed path shows which file really ran. The text on
    // stderr has no line break, and setting exitCode rather than calling exit() lets pending
    // output drain first.
    const QString failing = QStringLiteral("process.stdout.write(process.argv[1] + '\\n' + process.cwd() + '\\n');\n"
                                           "process.stderr.write('port taken');\n"
                                           "await go();\nprocess.exitCode = 3;");
    QTest::newRow("reports its path and folder, then fails")
        << failing << true << false << QStringList{"%SCRIPT", "%CWD"} << QStringList{"port taken"}
        << QStringList{"Server exited with code 3"};
    // Output is still relayed once the screen has gone, but the exit notice is not: the last
    // column is empty although the code is 3.
    QTest::newRow("fails after the screen has gone")
        << failing << false << true << QStringList{"%SCRIPT", "%CWD"} << QStringList{"port taken"} << QStringList{};
    // An end with code 0 adds no "[BOOT] " line.
    QTest::newRow("one line in one write, then ends normally")
        << "process.stdout.write('Hub listening\\n');\nawait go();" << false << false << QStringList{"Hub listening"}
        << QStringList{} << QStringList{};
    // The bytes split into "one", "", two blanks with a carriage return, "two" with one, "" and
    // "three". Lines of mere white space are dropped and the trailing carriage return is cut.
    QTest::newRow("several lines in one write, empty ones dropped")
        << "process.stderr.write('one\\n\\n  \\r\\ntwo\\r\\n\\nthree\\n');\nawait go();" << false << false
        << QStringList{} << QStringList{"one", "two", "three"} << QStringList{};
    // The pause lets the halves arrive as separate reads; "Hub lis" has to be held until "tening"
    // completes it.
    QTest::newRow("a line split across two writes")
        << "await out('Hub lis');\nawait pause(100);\nawait out('tening\\nnext\\n');\nawait go();" << false << false
        << QStringList{"Hub listening", "next"} << QStringList{} << QStringList{};
    // E2 9C 93 is one character in UTF-8. Decoding each read by itself would turn its parts into
    // replacement characters.
    QTest::newRow("character split across two writes")
        << "await out([0xE2]);\nawait pause(100);\nawait out([0x9C, 0x93, 0x0A]);\nawait go();" << false << false
        << QStringList{"✓"} << QStringList{} << QStringList{};
    QTest::newRow("bytes that are not UTF-8") << "await out([0x41, 0xFF, 0x42, 0x0A]);\nawait go();" << false << false
                                              << QStringList{"A\uFFFDB"} << QStringList{} << QStringList{};
    // A debug line holds 8192 characters, its tag included.
    QTest::newRow("a line over 8 KiB, cut and marked")
        << "await out('x'.repeat(20000));\nawait pause(100);\nawait out('y'.repeat(5000) + '\\nafter\\n');\nawait go();"
        << false << false << QStringList{QString(8192 - 9 - 1, u'x') + u'…', "after"} << QStringList{} << QStringList{};
    QTest::newRow("a last line without a break")
        << "process.stderr.write('Hub failed to start: no data folder');\nawait go();\nprocess.exitCode = 1;" << false
        << false << QStringList{} << QStringList{"Hub failed to start: no data folder"}
        << QStringList{"Server exited with code 1"};
}

void TestHubLaunch::childOutputAndExitAreRelayed()
{
    QFETCH(QString, body);
    QFETCH(bool, relative);
    QFETCH(bool, screenGone);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(QStringList, exit);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString folder = QFileInfo(temp.path()).canonicalFilePath() + u'/' + kShellFolder;
    const QString script = folder + u'/' + kEntry;
    QVERIFY(writeFile(script, childScript(body)));
    // The console runs elsewhere than the hub's folder.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/run")) && QDir::setCurrent(folder + QStringLiteral("/run")));
    // The relative entry is written as seen from folder/run, while the child is to run in "..",
    // which is folder. The script path has to be resolved before that move: "../server_core" seen
    // from folder itself would miss the script.
    const hub_launch::EntryScript entry = relative ? hub_launch::EntryScript{"../" + kEntry, QStringLiteral("..")}
                                                   : hub_launch::EntryScript{script, folder};

    // Held by pointer so that the test can destroy it in the middle of the run. The launch gets a
    // QPointer, which turns null at that moment.
    auto state = std::make_unique<AdminSplashScreenState>();
    const QString statusBefore = state->statusText;
    const auto outcome = runToEnd(hub_launch::start(entry, QStringLiteral("node"), QPointer(state.get())));
    QVERIFY(!outcome.error);

    const QString started = QStringLiteral("Node.js process started PID=");
    const QStringList boot = piecesAfter(_lines, QStringLiteral("[BOOT] "));
    QCOMPARE(boot.size(), 1);
    QVERIFY2(boot.first().startsWith(started), qPrintable(boot.first()));
    const qint64 pid = boot.first().mid(started.size()).toLongLong();
    _pids << pid;
    QVERIFY(alive(pid)); // it waits for the go file
    // A start that succeeds leaves the splash text alone, unlike the failed one in
    // failedStartIsReported().
    QCOMPARE(state->statusText, statusBefore);

    if (screenGone)
        state.reset();
    QVERIFY(writeFile(QFileInfo(script).path() + QStringLiteral("/go"), ""));
    // This wait turns the event loop, which the relay needs to pass on output and exit. The PID
    // disappears once this process has collected the ended child.
    QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 10000);

    for (QString& piece : out)
        piece.replace(QStringLiteral("%SCRIPT"), script).replace(QStringLiteral("%CWD"), folder);
    // In the row with the long line, 20000 x and 5000 y form one line. The 9 characters of
    // "[SERVER] " and the ellipsis leave 8192 - 9 - 1 = 8182 x; the rest is dropped up to the
    // break, and "after" comes through whole.
    QCOMPARE(piecesAfter(_lines, QStringLiteral("[SERVER] ")), out);
    QCOMPARE(piecesAfter(_lines, QStringLiteral("[SERVER ERR] ")), err);
    // The first piece is the PID line checked above.
    QCOMPARE(piecesAfter(_lines, QStringLiteral("[BOOT] ")).mid(1), exit);
    // What the boot learns of the process, from the same relay.
    QVERIFY(outcome.value && *outcome.value);
    const std::shared_ptr<const hub_launch::HubProcess>& hub = *outcome.value;
    QVERIFY(hub->exited);
    // This record is kept even when the screen has gone, and it holds the last relayed error line:
    // "three" for the row that writes three of them.
    QCOMPARE(hub->lastErrorLine, err.isEmpty() ? QString() : err.last());
    QVERIFY(!hub->portInUse);
}

void TestHubLaunch::failedStartIsReported()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString script = temp.filePath(kEntry);
    QVERIFY(writeFile(script, "// hub\n"));
    auto state = std::make_unique<AdminSplashScreenState>();

    // The script exists and the working folder does not, so the folder alone makes the start fail.
    const hub_launch::EntryScript entry{script, temp.filePath(QStringLiteral("missing"))};
    const auto outcome = runToEnd(hub_launch::start(entry, QStringLiteral("node"), QPointer(state.get())));
    QVERIFY(!outcome.error);
    // Failure is not an exception: the launch finishes with a value, and that value is a null
    // pointer.
    QVERIFY(outcome.value && !*outcome.value);

    const QString failed = QStringLiteral("[BOOT] Failed to start Node.js: ");
    QCOMPARE(_lines.size(), 1);
    QVERIFY2(_lines.first().startsWith(failed) && _lines.first().size() > failed.size(), qPrintable(_lines.first()));
    QCOMPARE(state->statusText, QStringLiteral("Server launch failed"));
}

void TestHubLaunch::launchGivesTheLoopBackUntilStarted()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString script = temp.filePath(kEntry);
    QVERIFY(writeFile(script, childScript(QStringLiteral("await go();"))));
    auto state = std::make_unique<AdminSplashScreenState>();

    LoopWatchdog watchdog;
    // A turn of the loop that comes before the start has been told: the launch did not
    // wait for it in place.
    bool loopRanFirst = false;
    // Queued before the launch and run at the next turn of the loop. It finds the list empty only
    // if start() returned without waiting for the process.
    QTimer::singleShot(0, this, [&] { loopRanFirst = _lines.isEmpty(); });
    auto launch = hub_launch::start({script, temp.path()}, QStringLiteral("node"), QPointer(state.get()));
    QVERIFY(!launch.isReady());
    QTRY_VERIFY(launch.isReady());
    QVERIFY(loopRanFirst);
    QVERIFY2(watchdog.longestStall() < 100, qPrintable(QString::number(watchdog.longestStall())));

    QCOMPARE(_lines.size(), 1);
    const QString started = QStringLiteral("[BOOT] Node.js process started PID=");
    QVERIFY2(_lines.first().startsWith(started), qPrintable(_lines.first()));
    _pids << _lines.first().mid(started.size()).toLongLong();
    // Lets the child end without waiting for it; cleanup() kills it if it is still there.
    QVERIFY(writeFile(QFileInfo(script).path() + QStringLiteral("/go"), ""));
}

void TestHubLaunch::reportedPidIsTheHubs()
{
    // The PID the debug console shows is the one to end the hub with: the shell hands
    // its process over to node rather than waiting beside it.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString script = temp.filePath(kEntry);
    // The child prints its own PID, which is then compared with the one in the "[BOOT] " line.
    QVERIFY(writeFile(script, childScript(QStringLiteral("process.stdout.write(process.pid + '\\n');\nawait go();"))));
    auto state = std::make_unique<AdminSplashScreenState>();
    const auto outcome =
        runToEnd(hub_launch::start({script, temp.path()}, QStringLiteral("node"), QPointer(state.get())));
    QVERIFY(!outcome.error && outcome.value && *outcome.value);

    const QString started = QStringLiteral("[BOOT] Node.js process started PID=");
    QVERIFY2(!_lines.isEmpty() && _lines.first().startsWith(started), qPrintable(_lines.join(u'\n')));
    const qint64 pid = _lines.first().mid(started.size()).toLongLong();
    _pids << pid;
    QTRY_COMPARE(piecesAfter(_lines, QStringLiteral("[SERVER] ")), QStringList{QString::number(pid)});

    ::kill(pid_t(pid), SIGTERM);
    // Sent to the reported PID, the signal has to end the hub itself, and the shared record has to
    // learn of it.
    QTRY_VERIFY_WITH_TIMEOUT((*outcome.value)->exited, 10000);
}

// Gives the tests a core application with an event loop and no display.
QTEST_GUILESS_MAIN(TestHubLaunch)
#include "test_hub_launch.moc"
