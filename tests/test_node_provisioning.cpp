/*
 * Runs the Node.js presence check, the download and run of its installer, and the stage that joins
 * them, against a local download server and a shell script that takes the installer's place. The
 * tests set up a server reply and an installer, run the task to its end, then compare the
 * console's log lines, the states a DrawRecorder saw and the files left in a temporary folder.
 * init() gives each row an empty log and a new folder, so no row sees what another left. The
 * script leaves arguments.txt beside itself, and that file is also the proof that it ran.
 */
#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "fixtures/download_server.h"
#include "fixtures/fake_hub.h"
#include "fixtures/files.h"

#include "features/splash/node_provisioning.h"
#include "features/splash/splash_screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using DownloadReply = DownloadServer::Reply;

enum class Installer {
    Script, // a shell script that records what it was given and exits with a set code
    Missing, // a program path where nothing is
    Unavailable, // the system has no silent installer
};

// Lets both types be columns of a QTest data table, whose cells are stored by meta-type. The macro
// specializes a template in Qt's own scope, so it has to stand outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(DownloadServer::Reply)
Q_DECLARE_METATYPE(Installer)

namespace {

// Used both in the expected status lists and as a filter: install() checks the progress range only
// for states drawn with this text.
const QString kDownloading = QStringLiteral("Downloading Node.js (LTS)...");

// Every state the view is asked to draw, with the time it was asked.
struct Drawn {
    QString status;
    // From 0 to 1 while downloading, and -1 once the run is over and there is no download to show.
    double progress;
    // Milliseconds on the recorder's own clock, so it can be compared with now() but not with
    // another recorder's times.
    qint64 at;
};

// Copies the state at each changed signal. The connection lasts as long as the state and its
// lambda holds `this`, so the state must not change once the recorder is gone; the tests declare
// the recorder after the state.
class DrawRecorder {
public:
    explicit DrawRecorder(AdminSplashScreenState& state)
    {
        // Started before the connection is made, because elapsed() is undefined on a clock that
        // was never started.
        _clock.start();
        QObject::connect(&state, &ScreenState::changed, &state, [this, &state] {
            _drawn.append({state.statusText, state.downloadProgress, _clock.elapsed()});
        });
    }

    const QList<Drawn>& drawn() const { return _drawn; }
    qint64 now() const { return _clock.elapsed(); }

    // The status texts in the order shown, each once.
    QStringList statuses() const
    {
        QStringList texts;
        // Only neighbours are merged, so progress 0, 0.3 and 1 under one text give one entry,
        // while a text that came back after another would be listed twice.
        for (const Drawn& d : _drawn)
            if (texts.isEmpty() || texts.last() != d.status)
                texts << d.status;
        return texts;
    }

private:
    QElapsedTimer _clock;
    QList<Drawn> _drawn;
};

// `announced` is the length the console is told and need not match the body: 600'000 against
// 1'200'000 tests an understated length, and nullopt tells it none.
DownloadReply serving(qint64 size, std::optional<qint64> announced, int status = 200)
{
    DownloadReply reply;
    reply.status = status;
    reply.bodySize = size;
    reply.announcedLength = announced;
    return reply;
}

// The server sends the first `after` bytes and then nothing more, so the download can end only
// through the console's stall timeout.
DownloadReply stalling(DownloadReply reply, qint64 after)
{
    reply.stallAfter = after;
    return reply;
}

// Builds on stalling(): the point where the server would go quiet becomes the point where it
// resets the connection.
DownloadReply cutOff(DownloadReply reply, qint64 after)
{
    reply = stalling(reply, after);
    reply.resetAtStall = true;
    // Paced, so that the console has the head before the reset: Qt sends a request
    // again by itself when a connection ends before any of its reply.
    reply.pieceDelay = std::chrono::milliseconds(20);
    return reply;
}

// A stand-in for the installer: writes its arguments, one a line, and the size of
// the file named by its second argument next to itself, then exits with `exitCode`.
QString writeInstallerScript(const QTemporaryDir& dir, int exitCode)
{
    const QString path = dir.filePath(QStringLiteral("installer.sh"));
    QFile script(path);
    // QVERIFY returns without a value and so cannot stand in a function that returns a path; a
    // failure is told by an empty path instead.
    if (!script.open(QIODevice::WriteOnly))
        return {};
    // "$@" in quotes keeps each argument whole on its own line, and $2 is the downloaded file
    // because "/i" comes first. tr removes the padding that some versions of wc print. A Unix
    // process passes on only the low eight bits of its exit code, so `exitCode` has to stay within
    // 0 to 255.
    script.write("#!/bin/sh\n"
                 "here=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$@\" > \"$here/arguments.txt\"\n"
                 "wc -c < \"$2\" | tr -d ' ' > \"$here/size.txt\"\n"
                 "exit "
                 + QByteArray::number(exitCode) + "\n");
    // A newly written file has no execute permission. The QFile is closed when it goes out of
    // scope, before a caller can run the script; Linux refuses to run a file that is still open
    // for writing.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

} // namespace

class TestNodeProvisioning : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void presenceTest_data();
    void presenceTest();
    void installerExitCodes_data();
    void installerExitCodes();
    void install_data();
    void install();
    void stage_data();
    void stage();
    void stateGoneDuringDownloadStillInstalls();
    void downloadPastItsLimitsFails_data();
    void downloadPastItsLimitsFails();

private:
    platform::NodeInstaller scriptedInstaller(const QUrl& source, int exitCode) const;
    // The installer's file, or any part of it, left in the temporary folder.
    QStringList installerFiles() const;

    // Declared before the recorder that writes into it: members are destroyed in reverse order, so
    // the list outlives its writer.
    QStringList _log;
    std::optional<ConsoleRecorder> _recorder;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestNodeProvisioning::init()
{
    _log.clear();
    _recorder.emplace(_log);
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

// QTest calls this after a failed row too. Deleting the QTemporaryDir removes the script, its two
// records and a download that was left behind.
void TestNodeProvisioning::cleanup()
{
    _recorder.reset();
    _dir.reset();
}

// Needs the folder that init() makes. sha256 is left to the caller, who knows which body the
// server sends.
platform::NodeInstaller TestNodeProvisioning::scriptedInstaller(const QUrl& source, int exitCode) const
{
    platform::NodeInstaller installer;
    installer.source = source;
    installer.localPath = _dir->filePath(QStringLiteral("node_install.msi"));
    installer.program = writeInstallerScript(*_dir, exitCode);
    // The order matters to the script, which measures the file named by its second argument.
    installer.arguments = {QStringLiteral("/i"), installer.localPath, QStringLiteral("/quiet"),
                           QStringLiteral("/norestart")};
    return installer;
}

QStringList TestNodeProvisioning::installerFiles() const
{
    // The wildcard also finds a partial file with more behind the name, such as
    // node_install.msi.part, which a look for the exact name would miss.
    return QDir(_dir->path()).entryList({QStringLiteral("node_install*")}, QDir::Files | QDir::Hidden);
}

void TestNodeProvisioning::presenceTest_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("found");

    QTest::newRow("command on the search path") << "sh" << true;
    QTest::newRow("no such command") << "velmora-no-such-command" << false;
    // Read as shell text, the "; true" would make the test succeed.
    QTest::newRow("shell text stays a name") << "velmora-no-such-command; true" << false;
}

void TestNodeProvisioning::presenceTest()
{
    QFETCH(QString, command);
    QFETCH(bool, found);

    // A command that is not there is an answer and not an error: the task ends with the value
    // false, and nothing is logged.
    const Outcome<bool> outcome = runToEnd(node_provisioning::isNodeInstalled(command));
    QVERIFY(!outcome.error);
    QCOMPARE(*outcome.value, found);
    QVERIFY(_log.isEmpty());
}

// These codes go straight to installerOutcome() because a script could not deliver them: cut to
// eight bits, 3010 would arrive as 194 and 1603 as 67.
void TestNodeProvisioning::installerExitCodes_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("status");

    QTest::newRow("0") << 0 << "[BOOT] Node.js installed (exit=0)"
                       << "Node.js installed ✓";
    // 3010 counts as installed like 0, although the restart is still to come; the log line keeps
    // the real code.
    QTest::newRow("3010 restart required") << 3010 << "[BOOT] Node.js installed (exit=3010)"
                                           << "Node.js installed ✓";
    QTest::newRow("1603 fatal error") << 1603 << "[BOOT] Node.js installer exit=1603"
                                      << "Node.js install failed (error 1603)";
    QTest::newRow("1") << 1 << "[BOOT] Node.js installer exit=1"
                       << "Node.js install failed (error 1)";
}

void TestNodeProvisioning::installerExitCodes()
{
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QFETCH(QString, status);

    const node_provisioning::InstallerOutcome outcome = node_provisioning::installerOutcome(exitCode);
    QCOMPARE(outcome.line, line);
    QCOMPARE(outcome.status, status);
}

void TestNodeProvisioning::install_data()
{
    QTest::addColumn<DownloadReply>("reply");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("digestMatches");
    QTest::addColumn<Installer>("installer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("statuses");
    // The largest download progress drawn; -1 where it depends on how the pieces
    // arrive, as the last piece and the next status are often drawn as one.
    QTest::addColumn<double>("maxProgress");
    // True in the two rows whose download is too small. An installer that succeeds, fails or is
    // missing leaves no file behind, and neither does a broken download.
    QTest::addColumn<bool>("fileLeft");
    QTest::addColumn<bool>("installerRan");
    // True once the run got as far as the installer, even if that was missing or unavailable; a
    // failed download ends without the wait.
    QTest::addColumn<bool>("waits");

    const QString installing = QStringLiteral("Installing Node.js...");
    const QString installed = QStringLiteral("Node.js installed ✓");
    const auto script = Installer::Script;

    QTest::newRow("no Content-Length: progress stays at 0")
        << serving(2 * 1048576, std::nullopt) << true << true << script << 0
        << QStringList{"[BOOT] Downloaded 2.0 MB", "[BOOT] Node.js installed (exit=0)"}
        << QStringList{kDownloading, installing, installed} << 0.0 << false << true << true;
    // 1'200'000 of 600'000 announced bytes would be a progress of 2, so the value has to be held
    // at 1. The log divides by 1'048'576: 1.14 is shown as 1.1 MB.
    QTest::newRow("more bytes than announced: progress stops at 1")
        << serving(1'200'000, 600'000) << true << true << script << 0
        << QStringList{"[BOOT] Downloaded 1.1 MB", "[BOOT] Node.js installed (exit=0)"}
        << QStringList{kDownloading, installing, installed} << 1.0 << false << true << true;
    QTest::newRow("exactly the smallest installer is run")
        << serving(1'000'000, 1'000'000) << true << true << script << 0
        << QStringList{"[BOOT] Downloaded 1.0 MB", "[BOOT] Node.js installed (exit=0)"}
        << QStringList{kDownloading, installing, installed} << -1.0 << false << true << true;
    // The limit is 1'000'000 bytes while the text counts 1'048'576 to the MB, so 999'999 bytes are
    // "incomplete" and still shown as 1.0 MB.
    QTest::newRow("one byte short of the smallest installer")
        << serving(999'999, 999'999) << true << true << script << 0
        << QStringList{"[BOOT] Node.js installer too small: 999999 bytes"}
        << QStringList{kDownloading, "Download incomplete (1.0 MB)"} << -1.0 << true << false << false;
    QTest::newRow("small error page with status 200")
        << serving(524'288, 524'288) << true << true << script << 0
        << QStringList{"[BOOT] Node.js installer too small: 524288 bytes"}
        << QStringList{kDownloading, "Download incomplete (0.5 MB)"} << -1.0 << true << false << false;
    // The size is just enough, so only the digest stops this one. No "Downloaded" line appears,
    // which shows that the digest is checked before that line is logged.
    QTest::newRow("digest mismatch: removed unrun")
        << serving(1'000'000, 1'000'000) << true << false << script << 0
        << QStringList{"[BOOT] Node.js installer checksum mismatch"}
        << QStringList{kDownloading, "Node.js download failed"} << -1.0 << false << false << false;
    // The status is judged before the size, or these 9 bytes would be reported as a too small
    // installer.
    QTest::newRow("HTTP 404") << serving(9, 9, 404) << true << true << script << 0
                              << QStringList{"[BOOT] Node.js download failed: HTTP 404"}
                              << QStringList{kDownloading, "Node.js download failed"} << 0.0 << false << false << false;
    QTest::newRow("connection refused") << DownloadReply{} << false << true << script << 0
                                        << QStringList{"[BOOT] Node.js download error: Connection refused"}
                                        << QStringList{kDownloading, "Failed to download Node.js"} << 0.0 << false
                                        << false << false;
    // 300'000 of 1'000'000 bytes arrive, so progress stops at 0.3. The stall timeout then cancels
    // the request, and "Operation canceled" is Qt's text for that.
    QTest::newRow("stalled transfer: partial file removed")
        << stalling(serving(1'000'000, 1'000'000), 300'000) << true << true << script << 0
        << QStringList{"[BOOT] Node.js download error: Operation canceled"}
        << QStringList{kDownloading, "Failed to download Node.js"} << 0.3 << false << false << false;
    // The reset throws away what the console had not read yet, and Qt may end the
    // reply as if it were whole.
    QTest::newRow("connection lost mid-transfer: partial file removed")
        << cutOff(serving(1'000'000, 1'000'000), 300'000) << true << true << script << 0
        << QStringList{"[BOOT] Node.js download error: Connection closed"}
        << QStringList{kDownloading, "Failed to download Node.js"} << -1.0 << false << false << false;
    QTest::newRow("installer fails") << serving(1'000'000, 1'000'000) << true << true << script << 3
                                     << QStringList{"[BOOT] Downloaded 1.0 MB", "[BOOT] Node.js installer exit=3"}
                                     << QStringList{kDownloading, installing, "Node.js install failed (error 3)"}
                                     << -1.0 << false << true << true;
    QTest::newRow("installer missing")
        << serving(1'000'000, 1'000'000) << true << true << Installer::Missing << 0
        << QStringList{"[BOOT] Downloaded 1.0 MB",
                       "[BOOT] Node.js install error: /nonexistent/node-installer not found"}
        << QStringList{kDownloading, "Node.js install error"} << -1.0 << false << false << true;
    // The run ends before the download status is drawn, and install() checks that the server got
    // no request.
    QTest::newRow("no silent installer: nothing downloaded")
        << serving(1'000'000, 1'000'000) << true << true << Installer::Unavailable << 0
        << QStringList{"[BOOT] Node.js install error: install Node.js 22 with the package manager"}
        << QStringList{"Node.js install error"} << -1.0 << false << false << true;
}

void TestNodeProvisioning::install()
{
    QFETCH(DownloadReply, reply);
    QFETCH(bool, reachable);
    QFETCH(bool, digestMatches);
    QFETCH(Installer, installer);
    QFETCH(int, exitCode);
    QFETCH(QStringList, log);
    QFETCH(QStringList, statuses);
    QFETCH(double, maxProgress);
    QFETCH(bool, fileLeft);
    QFETCH(bool, installerRan);
    QFETCH(bool, waits);

    DownloadServer server(reply);
    QUrl source = server.url();
    // The server keeps running, but the address now names a port where nobody listens, so the
    // connection is refused at once.
    if (!reachable)
        source.setPort(unusedPort());
    platform::NodeInstaller setup = scriptedInstaller(source, exitCode);
    // The digest is given in capitals here and as sha256Hex() returns it in other tests, so the
    // check must not depend on the case of the digits. The 64 letters have the form of a SHA-256
    // but do not match the body.
    setup.sha256 = digestMatches ? DownloadServer::sha256Hex(reply.bodySize).toUpper() : QByteArray(64, 'a');
    if (installer == Installer::Missing)
        setup.program = QStringLiteral("/nonexistent/node-installer");
    if (installer == Installer::Unavailable)
        setup.unavailable = QStringLiteral("install Node.js 22 with the package manager");

    // Short enough to keep the rows quick, yet the 400 ms wait stands out clearly from a run that
    // ends without one.
    Timings timings;
    timings.downloadStallTimeout = std::chrono::milliseconds(500);
    timings.afterInstallerWait = std::chrono::milliseconds(400);
    AdminSplashScreenState state;
    DrawRecorder recorder(state);

    // Failures are told through the log and the status; the task itself must not raise, not even
    // when the download breaks off.
    QVERIFY(!runToEnd(node_provisioning::installNodeJs(&state, setup, timings)).error);
    // Taken before QTRY_COMPARE runs the event loop, which would add its own time to the wait
    // measured below.
    const qint64 end = recorder.now();

    QTRY_COMPARE(recorder.statuses(), statuses);
    QCOMPARE(_log, log);
    // The first drawn state must already show an empty bar, so the text and the progress have to
    // change together.
    if (statuses.first() == kDownloading)
        QCOMPARE(recorder.drawn().first().progress, 0.0);
    QCOMPARE(state.downloadProgress, -1.0);
    double largest = -1.0;
    for (const Drawn& drawn : recorder.drawn()) {
        if (drawn.status == kDownloading) {
            QVERIFY2(drawn.progress >= 0.0 && drawn.progress <= 1.0, qPrintable(QString::number(drawn.progress)));
            largest = std::max(largest, drawn.progress);
        }
    }
    if (maxProgress >= 0.0)
        QCOMPARE(largest, maxProgress);

    QCOMPARE(installerFiles(), fileLeft ? QStringList{"node_install.msi"} : QStringList{});
    // The console asks with HEAD before it sends GET. Without a silent installer neither is sent.
    if (reachable)
        QCOMPARE(server.methods(),
                 installer == Installer::Unavailable ? QList<QByteArray>() : QList<QByteArray>({"HEAD", "GET"}));
    const QString arguments = _dir->filePath(QStringLiteral("arguments.txt"));
    QCOMPARE(QFile::exists(arguments), installerRan);
    if (installerRan) {
        QCOMPARE(readFile(arguments), ("/i\n" + setup.localPath + "\n/quiet\n/norestart\n").toUtf8());
        // The installer found the whole file on disk.
        QCOMPARE(readFile(_dir->filePath(QStringLiteral("size.txt"))).trimmed(), QByteArray::number(reply.bodySize));
    }

    // The wait follows the last status: coarse timers may end up to 5 % early.
    const qint64 tail = end - recorder.drawn().last().at;
    // The limit is 360 ms for a wait of 400. Comparing the result with `waits` also fails a row
    // that waits when it should not.
    QVERIFY2((tail >= timings.afterInstallerWait.count() * 9 / 10) == waits, qPrintable(QString::number(tail)));
}

void TestNodeProvisioning::stage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("statuses");

    QTest::newRow("present: nothing to do") << "sh" << true << QStringList{} << QStringList{};
    QTest::newRow("still missing after the installer")
        << "velmora-no-such-command" << false
        << QStringList{"[BOOT] Node.js not found — installing...",
                       "[BOOT] Node.js install error: install Node.js 22 with the package manager",
                       "[BOOT] Node.js still not available after install"}
        << QStringList{"Node.js install error", "Node.js install required"};
}

// With the real timings: the installer's 3 s wait is part of the stage.
void TestNodeProvisioning::stage()
{
    QFETCH(QString, command);
    QFETCH(bool, goesOn);
    QFETCH(QStringList, log);
    QFETCH(QStringList, statuses);

    // Having no silent installer keeps the stage off the network: it goes through the install step
    // and back to the second presence check without a download.
    platform::NodeInstaller installer;
    installer.unavailable = QStringLiteral("install Node.js 22 with the package manager");
    const Timings timings;
    AdminSplashScreenState state;
    DrawRecorder recorder(state);

    const Outcome<bool> outcome = runToEnd(node_provisioning::ensureNode(&state, command, installer, timings));
    QVERIFY(!outcome.error);
    QCOMPARE(*outcome.value, goesOn);
    QCOMPARE(_log, log);
    QTRY_COMPARE(recorder.statuses(), statuses);
    if (!goesOn) {
        // The wait lies between the two statuses, "install error" before it and "install required"
        // after it.
        QVERIFY(recorder.drawn().last().at - recorder.drawn().first().at
                >= timings.afterInstallerWait.count() * 9 / 10);
    } else {
        // Nothing was drawn, so this is the text the state started with.
        QCOMPARE(state.statusText, QStringLiteral("Starting system..."));
    }
}

void TestNodeProvisioning::stateGoneDuringDownloadStillInstalls()
{
    // 1'000'000 bytes in pieces of 50'000 are 20 pieces, 20 ms apart: about 400 ms, so most of the
    // file is still to come when the state goes.
    DownloadReply slow = serving(1'000'000, 1'000'000);
    slow.pieceSize = 50'000;
    slow.pieceDelay = std::chrono::milliseconds(20);
    DownloadServer server(slow);
    platform::NodeInstaller installer = scriptedInstaller(server.url(), 0);
    installer.sha256 = DownloadServer::sha256Hex(1'000'000);
    Timings timings;
    timings.afterInstallerWait = std::chrono::milliseconds(10);

    // Made with new because it deletes itself during the run; the guard turns null at that moment.
    auto* state = new AdminSplashScreenState;
    QPointer<AdminSplashScreenState> guard(state);
    // The screen goes away once the first received piece is drawn.
    connect(state, &ScreenState::changed, state, [state] {
        // deleteLater() and not delete, because this runs inside a signal of the very object that
        // goes away.
        if (state->downloadProgress > 0.0)
            state->deleteLater();
    });

    QVERIFY(!runToEnd(node_provisioning::installNodeJs(guard, installer, timings)).error);
    QVERIFY(!guard);
    // The same lines as with a screen: losing the view costs the drawing but not the installation.
    QCOMPARE(_log, (QStringList{"[BOOT] Downloaded 1.0 MB", "[BOOT] Node.js installed (exit=0)"}));
    QVERIFY(QFile::exists(_dir->filePath(QStringLiteral("arguments.txt"))));
    QCOMPARE(installerFiles(), QStringList{});
}

void TestNodeProvisioning::downloadPastItsLimitsFails_data()
{
    QTest::addColumn<DownloadReply>("reply");
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<QString>("error");

    constexpr qint64 kMiB = 1024 * 1024;
    // A byte every 40 ms: never a pause as long as the stall limit, and more than the
    // whole download's time to come.
    DownloadReply drip = serving(200, 200);
    drip.pieceSize = 1;
    drip.pieceDelay = std::chrono::milliseconds(40);
    QTest::newRow("dripped past the deadline") << drip << 2 * kMiB << "Download took too long";
    QTest::newRow("larger than the cap") << serving(64 * kMiB, 64 * kMiB) << 2 * kMiB << "Reply too large";
    // With no length to refuse beforehand, the cap has to be applied to the bytes as they come in.
    QTest::newRow("larger than the cap, no length announced")
        << serving(64 * kMiB, std::nullopt) << 2 * kMiB << "Reply too large";
}

void TestNodeProvisioning::downloadPastItsLimitsFails()
{
    QFETCH(DownloadReply, reply);
    QFETCH(qint64, maxSize);
    QFETCH(QString, error);

    DownloadServer server(reply);
    platform::NodeInstaller installer = scriptedInstaller(server.url(), 0);
    // The digest fits the body, so a download that got past its limits would be run, and
    // arguments.txt would show it.
    installer.sha256 = DownloadServer::sha256Hex(reply.bodySize);
    installer.maxSize = maxSize;
    Timings timings;
    timings.downloadStallTimeout = std::chrono::milliseconds(1000);
    timings.downloadDeadline = std::chrono::milliseconds(2000);
    timings.afterInstallerWait = std::chrono::milliseconds(10);
    AdminSplashScreenState state;
    DrawRecorder recorder(state);

    QVERIFY(!runToEnd(node_provisioning::installNodeJs(&state, installer, timings)).error);
    QCOMPARE(_log, QStringList{"[BOOT] Node.js download error: " + error});
    QTRY_COMPARE(recorder.statuses(), (QStringList{kDownloading, "Failed to download Node.js"}));
    QVERIFY(!QFile::exists(_dir->filePath(QStringLiteral("arguments.txt"))));
    QCOMPARE(installerFiles(), QStringList{});
}

// Runs with a QCoreApplication and needs no display. The moc output is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNodeProvisioning)
#include "test_node_provisioning.moc"
