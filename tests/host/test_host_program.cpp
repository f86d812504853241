// The built velmora program as a child process, run from a folder of its own with a
// stand-in app library in data/ and from an unrelated working folder.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {

// The defaults describe a failed run. One that times out is returned with them untouched, so a
// check for exit code 0 or 1, or for a normal exit, fails.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray output;
    QString errors;
};

// A deployment folder: the program, and data/ holding `library` as the app library
// (no data/ at all for an empty name).
class Deployment {
public:
    // Three layouts: an empty name leaves data/ out, "-" makes an empty data/, and a path is
    // copied into data/ under the app library's own file name, whatever it was called before.
    explicit Deployment(const QString& library)
    {
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_PROGRAM), program()));
        if (library.isEmpty())
            return;
        QVERIFY(QDir(_folder.path()).mkpath(QStringLiteral("data")));
        if (library != QLatin1String("-"))
            QVERIFY(QFile::copy(library, appLibrary()));
    }

    QString program() const { return _folder.filePath(QStringLiteral("velmora")); }
    QString appLibrary() const { return _folder.filePath(QStringLiteral("data/" VELMORA_APP_LIBRARY_FILE)); }

    // Runs the program to its end and collects what it wrote. The variables are "NAME=value"
    // entries, set last, so they win over both the inherited environment and the platform.
    Run run(const QStringList& arguments, const QString& platform = QStringLiteral("offscreen"),
            const QStringList& variables = {}) const
    {
        QProcess process;
        process.setProgram(program());
        process.setArguments(arguments);
        process.setWorkingDirectory(_elsewhere.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set through the environment rather than with an option, so that the argument list holds
        // just what the test passed.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // Split at the first '=' only: "A=b=c" sets A to "b=c".
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        process.setProcessEnvironment(environment);
        process.start();
        Run run;
        if (!process.waitForFinished(30000)) {
            // The second wait lets the killed process end before its QProcess is destroyed. Its
            // output is dropped.
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.output = process.readAllStandardOutput();
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private:
    QTemporaryDir _folder;
    QTemporaryDir _elsewhere;
};

// Empty unless the whole output is a single JSON object: one more line beside it makes the parse
// fail. A run that also reports its first frame therefore has to pick its lines apart instead.
QJsonObject reportOf(const Run& run)
{
    return QJsonDocument::fromJson(run.output.trimmed()).object();
}

// The steady clock counts from the same origin in every process on the machine, so a time stamped
// by the child can be compared with one taken here.
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class TestHostProgram : public QObject {
    Q_OBJECT
private slots:
    void failsWithOneLine_data();
    void failsWithOneLine();
    void handsTheArgumentsOn_data();
    void handsTheArgumentsOn();
    void opensTheWindowAndEndsWithZeroWhenClosed_data();
    void opensTheWindowAndEndsWithZeroWhenClosed();
    void reportsTheFirstFrameWhenAsked();
};

void TestHostProgram::failsWithOneLine_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("expected");

    // {library} stands for the app library's full path.
    const QString offscreen = QStringLiteral("offscreen");
    // A placeholder, because the deployment's temporary folder does not exist yet when the rows
    // are built; the test puts the real path in.
    const QString library = QStringLiteral("{library}");
    QTest::newRow("no data folder") << QString() << QByteArray() << offscreen
                                    << QStringLiteral("the app library is missing: ") + library;
    QTest::newRow("no app library") << QStringLiteral("-") << QByteArray() << offscreen
                                    << QStringLiteral("the app library is missing: ") + library;
    // "-" provides the data/ folder, and the test then writes the garbage where the library
    // belongs. The expected words are the dynamic loader's own: the 14 bytes are fewer than an ELF
    // header, and longer garbage would be refused with another message.
    QTest::newRow("not a library") << QStringLiteral("-") << QByteArray("not a library\n") << offscreen
                                   << library + QStringLiteral(": file too short");
    QTest::newRow("no entry point") << QStringLiteral(FAKE_APP_WITHOUT_ENTRY) << QByteArray() << offscreen
                                    << library + QStringLiteral(" has no entry point velmora_app_main");
    // The library is a working one here, so the platform name alone makes the start fail. Only the
    // beginning of the message is compared.
    QTest::newRow("no window system") << QStringLiteral(FAKE_APP) << QByteArray() << QStringLiteral("no-such-platform")
                                      << QStringLiteral("cannot bring up the window: ");
}

void TestHostProgram::failsWithOneLine()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, garbage);
    QFETCH(QString, platform);
    QFETCH(QString, expected);

    const Deployment deployment(library);
    // The file object ends with this block, which flushes and closes it before the program starts.
    if (!garbage.isEmpty()) {
        QFile file(deployment.appLibrary());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    const Run run = deployment.run({}, platform);
    // Qt by itself aborts when it finds no platform plugin; that would show as a crash, not as an
    // exit with 1.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    // Other lines on stderr, such as the toolkit's, are let through; exactly one may carry the
    // program's prefix.
    const QStringList ours = run.errors.split(u'\n').filter(QRegularExpression(QStringLiteral("^velmora: ")));
    QCOMPARE(ours.size(), 1);
    QVERIFY2(ours.first().contains(expected.replace(QStringLiteral("{library}"), deployment.appLibrary())),
             qPrintable(run.errors));
    QVERIFY(run.output.isEmpty());
}

void TestHostProgram::handsTheArgumentsOn_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("none") << QStringList{};
    QTest::newRow("a flag and two words") << QStringList{QStringLiteral("--verbose"), QStringLiteral("two words")};
    // Without the empty argument in the middle, the report would have two entries instead of
    // three.
    QTest::newRow("an empty one kept") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // Two, three and four bytes per character in UTF-8: "ü" is c3bc, and the emoji, a surrogate
    // pair in UTF-16, is f09f9982.
    QTest::newRow("not ASCII") << QStringList{QStringLiteral("Grüße"), QStringLiteral("日本語"),
                                              QStringLiteral("🙂")};
    // The application object takes its own options out of argv; the app still gets them.
    QTest::newRow("options of the UI toolkit") << QStringList{QStringLiteral("-style"), QStringLiteral("fusion")};
}

void TestHostProgram::handsTheArgumentsOn()
{
    QFETCH(QStringList, arguments);

    const Deployment deployment(QStringLiteral(FAKE_APP));
    const Run run = deployment.run(arguments);
    QCOMPARE(run.exitCode, 0);
    QJsonArray expected;
    for (const QString& argument : arguments)
        expected.append(QString::fromLatin1(argument.toUtf8().toHex()));
    const QJsonObject report = reportOf(run);
    QCOMPARE(report.value(QStringLiteral("arguments")).toArray(), expected);
    // True only if the library's velmora_register_plugins ran before its velmora_app_main.
    QVERIFY(report.value(QStringLiteral("pluginsFirst")).toBool());
}

void TestHostProgram::opensTheWindowAndEndsWithZeroWhenClosed_data()
{
    QTest::addColumn<QByteArray>("screens");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<qreal>("devicePixelRatio");
    QTest::addColumn<QSize>("physicalSize");
    QTest::addColumn<QRect>("frame"); // in logical pixels, centred on the screen

    // One screen of 3840 x 2160 physical pixels; the rows differ only in its DPI.
    const auto one = [](const char* dpi) {
        return QByteArray(R"([{"name": "only", "x": 0, "y": 0, "width": 3840, "height": 2160, "logicalDpi": )") + dpi
               + "}]";
    };
    QTest::newRow("96 dpi") << one("96") << QStringLiteral("only") << 1.0 << QSize(1280, 720)
                            << QRect(1280, 720, 1280, 720);
    // The scale is 120 / 96 = 1.25, which leaves 3072 x 1728 logical pixels. Centred, the window
    // starts at (3072 - 1280) / 2 = 896 and (1728 - 720) / 2 = 504.
    QTest::newRow("120 dpi") << one("120") << QStringLiteral("only") << 1.25 << QSize(1600, 900)
                             << QRect(896, 504, 1280, 720);
    QTest::newRow("144 dpi") << one("144") << QStringLiteral("only") << 1.5 << QSize(1920, 1080)
                             << QRect(640, 360, 1280, 720);
    // The first screen listed is the primary one; the window opens on the one with the
    // pointer, which starts at 0,0.
    QTest::newRow("the pointer's screen")
        << QByteArray(R"([
            {"name": "far", "x": 5000, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96},
            {"name": "near", "x": 0, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 192}])")
        << QStringLiteral("near") << 2.0 << QSize(2560, 1440) << QRect(320, 180, 1280, 720);
}

void TestHostProgram::opensTheWindowAndEndsWithZeroWhenClosed()
{
    QFETCH(QByteArray, screens);
    QFETCH(QString, screen);
    QFETCH(qreal, devicePixelRatio);
    QFETCH(QSize, physicalSize);
    QFETCH(QRect, frame);

    QTemporaryDir configFolder;
    QFile config(configFolder.filePath(QStringLiteral("screens.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": )" + screens + "}");
    // Closing writes out the buffered text, which the child process reads from the file.
    config.close();

    const Deployment deployment(QStringLiteral(FAKE_APP));
    const Run run = deployment.run({}, QStringLiteral("offscreen:configfile=") + config.fileName());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = reportOf(run);
    // An empty report means the window never showed or something else was printed too; the
    // program's errors are then the best clue.
    QVERIFY2(!report.isEmpty(), qPrintable(run.errors));
    QCOMPARE(report.value(QStringLiteral("title")).toString(), QStringLiteral("velmora"));
#ifndef Q_OS_WIN
    // The desktop finds the window's entry by this name (the Wayland app id).
    QCOMPARE(report.value(QStringLiteral("desktopFileName")).toString(), QStringLiteral("drive-selvane-admin"));
#endif
    QVERIFY(report.value(QStringLiteral("visible")).toBool());
    QCOMPARE(report.value(QStringLiteral("state")).toInt(), int(Qt::WindowNoState));
    QCOMPARE(report.value(QStringLiteral("screen")).toString(), screen);
    QCOMPARE(report.value(QStringLiteral("devicePixelRatio")).toDouble(), devicePixelRatio);
    // Logical pixels, the frame included; the screen's scale makes them physical.
    const QJsonArray shown = report.value(QStringLiteral("frame")).toArray();
    QCOMPARE(QRect(shown[0].toInt(), shown[1].toInt(), shown[2].toInt(), shown[3].toInt()), frame);
    // Ties the row's own numbers together, the frame having just matched the report: 1280 x 720 at
    // 1.25 is 1600 x 900.
    QCOMPARE(frame.size() * devicePixelRatio, physicalSize);
}

void TestHostProgram::reportsTheFirstFrameWhenAsked()
{
    const Deployment deployment(QStringLiteral(FAKE_APP));
    // Taken around the whole run, start and end of the process included, so the reported time must
    // lie strictly between the two.
    const qint64 before = monotonicNs();
    const Run run = deployment.run({}, QStringLiteral("offscreen"), {QStringLiteral("VELMORA_REPORT_FIRST_FRAME=1")});
    const qint64 after = monotonicNs();
    QCOMPARE(run.exitCode, 0);

    // One line, with the clock of every process, besides what the app itself printed.
    const QRegularExpression line(QStringLiteral(R"(^first-frame monotonic_ns=(\d+) cpu_ns=(\d+)$)"));
    QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    // The pattern is anchored at both ends, so a line with anything before or after the two
    // numbers does not count.
    const QStringList reports = lines.filter(line);
    QCOMPARE(reports.size(), 1);
    const QRegularExpressionMatch match = line.match(reports.first());
    const qint64 at = match.captured(1).toLongLong();
    QVERIFY2(at > before && at < after, qPrintable(reports.first()));
    QVERIFY(match.captured(2).toLongLong() > 0);
    // What remains must be the app's JSON line alone, which shows that the report neither replaced
    // it nor ran into it.
    lines.removeAll(reports.first());
    QCOMPARE(lines.size(), 1);
    QVERIFY(!QJsonDocument::fromJson(lines.first().toUtf8()).object().isEmpty());
}

// No GUI application in the test process itself: the windows belong to the child, which gets its
// platform from run.
QTEST_GUILESS_MAIN(TestHostProgram)
#include "test_host_program.moc"
