// `cmake --install` lays out the deployment folder, and the console boots from it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sorted, because the iterator promises no order; two folders with the same files then give equal
// lists. A folder that does not exist gives an empty list.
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
    void initTestCase();
    void installedConsoleBoots();
    void desktopEntryWithItsIcon();

private:
    // Outside the checkout, so that the console finds no hub to start.
    QTemporaryDir _prefix;
};

// Runs once before the tests, which share the folder laid out here; when it fails, none of them
// runs.
void TestHostInstall::initTestCase()
{
    QVERIFY(_prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR),
                                                  QStringLiteral("--prefix"), _prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
}

void TestHostInstall::installedConsoleBoots()
{
    const QFileInfo program(_prefix.filePath(QStringLiteral("velmora")));
    QVERIFY(program.isExecutable());
    const QStringList data = filesUnder(_prefix.filePath(QStringLiteral("data")));
    // Checked before the comparison below, which two empty folders would also pass. That one
    // compares names, not contents.
    QVERIFY(data.contains(QStringLiteral(VELMORA_APP_LIBRARY_FILE)));
    QCOMPARE(data, filesUnder(QStringLiteral(VELMORA_BUILD_DIR "/data")));

    QTemporaryDir elsewhere;
    QProcess console;
    // The working folder is neither the build's nor the installed one, so a data/ looked up
    // relative to it would not be found.
    console.setWorkingDirectory(elsewhere.path());
    console.start(program.filePath(), {});
    QVERIFY(console.waitForStarted());
    QString errors;
    // Each read returns only what arrived since the last one, so the text is gathered in errors
    // and split afresh on every retry. A line cut between two reads is whole again by the next.
    const auto bootLines = [&] {
        errors += QString::fromUtf8(console.readAllStandardError());
        return errors.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\[BOOT\\] ")));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!bootLines().isEmpty(), qPrintable(errors), 30000);
    // A console that printed its boot line and then ended fails here.
    QCOMPARE(console.state(), QProcess::Running);
    // The app found its settings in data/.
    QVERIFY2(!errors.contains(QStringLiteral("[SETTINGS]")), qPrintable(errors));
    console.terminate();
    QVERIFY(console.waitForFinished());
}

// The entry passes Debian's desktop-file-validate, names the folder's program, and the
// icon it names is in the folder's theme in every usual size.
void TestHostInstall::desktopEntryWithItsIcon()
{
    const QString entry = _prefix.filePath(QStringLiteral("drive-selvane-admin.desktop"));
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate (desktop-file-utils) did not run");
    const QByteArray verdict = validate.readAll();
    // A verdict that mentions a warning fails even with exit code 0.
    QVERIFY2(validate.exitCode() == 0 && !verdict.contains("warning"), verdict.constData());

    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The text after the first '=', so a value may hold more of them. A key that is absent or
    // occurs twice, in whatever group, gives an empty string.
    const auto value = [&](const QString& key) {
        const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^%1=").arg(key)));
        return found.size() == 1 ? found.first().section(u'=', 1) : QString();
    };
    const QFileInfo program(_prefix.filePath(value(QStringLiteral("Exec"))));
    // isFile matters: an empty Exec would name the folder itself, and folders count as executable
    // too.
    QVERIFY(program.isFile() && program.isExecutable());
    const QString icon = value(QStringLiteral("Icon"));
    QVERIFY(!icon.isEmpty());
    // For 48 the path is icons/hicolor/48x48/apps/ and the icon's name. A missing or unreadable
    // picture loads as null; the size check catches one filed under the wrong size.
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString png = _prefix.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png));
        QCOMPARE(image.size(), QSize(size, size));
    }
}

QTEST_GUILESS_MAIN(TestHostInstall)
#include "test_host_install.moc"
