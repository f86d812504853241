#include "core/debug_console.h"

#include <QElapsedTimer>
#include <QTest>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// The debug console with its standard error stream on a pipe.
class TestDebugConsole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unreadStreamNeverHoldsThePrinter();
    void hubTextReachesTheStreamDefused();

private:
    // Everything the pipe holds within `limit` ms of silence.
    QByteArray readPipe(int limit);

    int _pipe[2] = {-1, -1};
    int _savedStderr = -1;
};

void TestDebugConsole::init()
{
    QCOMPARE(pipe(_pipe), 0);
    _savedStderr = dup(STDERR_FILENO);
    QVERIFY(dup2(_pipe[1], STDERR_FILENO) >= 0);
}

void TestDebugConsole::cleanup()
{
    dup2(_savedStderr, STDERR_FILENO);
    for (const int fd : {_pipe[0], _pipe[1], _savedStderr})
        close(fd);
}

QByteArray TestDebugConsole::readPipe(int limit)
{
    QByteArray bytes;
    pollfd ready{_pipe[0], POLLIN, 0};
    while (poll(&ready, 1, limit) > 0) {
        char buffer[65536];
        const ssize_t got = read(_pipe[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

void TestDebugConsole::unreadStreamNeverHoldsThePrinter()
{
    // Far more than the pipe (64 KiB) and the queue together take.
    constexpr int kLines = 40000;
    const QString filler(60, u'x');

    // Should printing block, this reads the pipe after a while, so that the test
    // fails instead of hanging.
    std::atomic<bool> printed = false;
    std::atomic<bool> rescued = false;
    std::thread rescuer([&] {
        QElapsedTimer waited;
        waited.start();
        while (!printed && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!printed) {
            rescued = true;
            readPipe(10);
        }
    });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kLines; ++i)
        debug_console::print(QStringLiteral("[SERVER] %1 %2").arg(i).arg(filler));
    printed = true;
    const qint64 took = clock.elapsed();
    rescuer.join();
    QVERIFY2(!rescued, "printing waited for the stream");
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));

    // Read at last, the stream gets the lines that were kept, in order and whole, and
    // then the count of those dropped.
    const QList<QByteArray> lines = readPipe(2000).split('\n');
    QVERIFY(lines.size() > 2);
    const QByteArray notice = lines[lines.size() - 2];
    QVERIFY2(notice.startsWith("[CONSOLE] ")
                 && notice.endsWith(" lines dropped: the standard error stream was not being read"),
             notice.constData());
    const qsizetype kept = lines.size() - 2;
    for (qsizetype i = 0; i < kept; ++i)
        QCOMPARE(lines[i], QStringLiteral("[SERVER] %1 %2").arg(i).arg(filler).toUtf8());
    QCOMPARE(notice.split(' ').value(1).toLongLong(), kLines - kept);
    QVERIFY(kept < kLines);
}

void TestDebugConsole::hubTextReachesTheStreamDefused()
{
    // A terminal escape, a carriage return that would overwrite the line, an override
    // that would turn the rest around, and a line longer than the whole queue: each
    // still leaves the stream working.
    debug_console::print(QStringLiteral("[SERVER] \x1b[2J\rfake\tline\u202Etxt.exe"));
    debug_console::print(QStringLiteral("[SERVER] ") + QString(2 * 1024 * 1024, u'y'));
    debug_console::print(QStringLiteral("[BOOT] after"));

    const QList<QByteArray> lines = readPipe(2000).split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("[SERVER] \uFFFD[2J\uFFFDfake\tline\uFFFDtxt.exe").toUtf8());
    QVERIFY2(lines[1].size() < 16 * 1024 && lines[1].endsWith("y…"), lines[1].left(40).constData());
    QCOMPARE(lines[2], QByteArray("[BOOT] after"));
}

QTEST_GUILESS_MAIN(TestDebugConsole)
#include "test_debug_console.moc"
