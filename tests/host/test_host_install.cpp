// `cmake --install` lays out the deployment folder, and the console boots from it.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paths are relative to the folder and sorted, so two trees can be compared as lists whatever
// order the iterator yields.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestHostInstall : public QObject {
    Q_OBJECT
private slots:
    void installedConsoleBoots();
};

// Installs the build into a fresh folder, compares its data/ with the build's own, then starts the
// installed program and waits for its first boot line.
void TestHostInstall::installedConsoleBoots()
{
    // Outside the checkout, so that the console finds no hub to start.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR),
                                                  QStringLiteral("--prefix"), prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

    const QFileInfo program(prefix.filePath(QStringLiteral("velmora")));
    QVERIFY(program.isExecutable());
    const QStringList data = filesUnder(prefix.filePath(QStringLiteral("data")));
    QVERIFY(data.contains(QStringLiteral(VELMORA_APP_LIBRARY_FILE)));
    // The match is exact both ways: a file missing from the install fails, and so does an extra
    // one.
    QCOMPARE(data, filesUnder(QStringLiteral(VELMORA_BUILD_DIR "/data")));

    QTemporaryDir elsewhere;
    QProcess console;
    console.setWorkingDirectory(elsewhere.path());
    console.start(program.filePath(), {});
    QVERIFY(console.waitForStarted());
    QString errors;
    const auto bootLines = [&] {
        // Each poll appends the new text and splits the whole again, so a line cut between two
        // reads is joined before the final match.
        errors += QString::fromUtf8(console.readAllStandardError());
        return errors.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\[BOOT\\] ")));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!bootLines().isEmpty(), qPrintable(errors), 30000);
    // A program that prints a boot line and then exits must not pass.
    QCOMPARE(console.state(), QProcess::Running);
    // The app found its settings in data/.
    QVERIFY2(!errors.contains(QStringLiteral("[SETTINGS]")), qPrintable(errors));
    // Only the end is awaited; how the process ends is not checked.
    console.terminate();
    QVERIFY(console.waitForFinished());
}

QTEST_GUILESS_MAIN(TestHostInstall)
#include "test_host_install.moc"
