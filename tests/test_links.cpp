/*
 * Checks the path of a contact link from a click in the dialog, through link_launcher, to the
 * native half that asks the system and opens it. Most cases register a recording fake and compare
 * the URLs it was asked about and told to launch. The others use the real system launcher on a
 * private freedesktop setup, whose handler script appends the links it receives to a file. That
 * environment is prepared once for all tests, while cleanup() unregisters the launcher and deletes
 * the file after each one.
 */
#include "fixtures/console_recorder.h"
#include "fixtures/coro_test.h"
#include "fixtures/files.h"
#include "fixtures/recording_launcher.h"

#include "core/settings.h"
#include "dialogs/social_links_dialog.h"
#include "platform/link_launcher.h"
#include "platform/plugins.h"
#include "shell/admin_shell.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The dialog's link rows from top to bottom.
QList<QAbstractButton*> rowsOf(const SocialLinksDialog& dialog)
{
    // findChildren() follows the object tree, not the screen, so the rows are sorted by y. The
    // dialog must be shown first, since positions mean little before its layout has run.
    QList<QAbstractButton*> rows;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->objectName().startsWith(u"linkRow_"))
            rows.append(button);
    }
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return rows;
}

} // namespace

class TestLinks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void launchAsksTheSystemFirst_data();
    void launchAsksTheSystemFirst();
    void failuresDoNothing();
    void dialogRowsOpenLinksAndDialogStaysOpen_data();
    void dialogRowsOpenLinksAndDialogStaysOpen();
    void systemLauncherHandsTargetOverAsData();
    void systemLauncherOpensOnlyWhatHasAHandler();
    void registrationFailureIsReportedAndStartGoesOn();
    void programRegistersSystemLauncher();

private:
    // A member rather than a local, because the environment variables point into this folder until
    // the last test has run.
    QTemporaryDir _xdg;
    QString _opened; // what the test handler was given, one line per link
};

void TestLinks::initTestCase()
{
    // A private desktop for the system launcher: one handler, for "mailto:" and for
    // the test scheme, that writes each link it is given to a file.
    QVERIFY(_xdg.isValid());
    const QDir root(_xdg.path());
    QVERIFY(root.mkpath(QStringLiteral("data/applications")) && root.mkpath(QStringLiteral("config")));
    _opened = root.filePath(QStringLiteral("opened"));
    const QString handler = root.filePath(QStringLiteral("handler.sh"));
    // The script finds its own folder from $0, so its output lands in the file that _opened names.
    // It appends, so a link opened twice would show as two lines.
    QVERIFY(writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n"));
    // The desktop entry's Exec line runs the script directly, which needs the execute permission.
    QVERIFY(QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // "%u" is replaced by a single URL, which the script receives as "$1".
    QVERIFY(writeFile(root.filePath(QStringLiteral("data/applications/velmora-test.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" + handler.toUtf8()
                          + " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/x-velmora-test;\n"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("config/mimeapps.list")),
                      "[Default Applications]\nx-scheme-handler/mailto=velmora-test.desktop\n"
                      "x-scheme-handler/x-velmora-test=velmora-test.desktop\n"));
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    // The "none" folder is never created, so handlers installed on the machine stay out of sight
    // and https has no handler here.
    qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("none")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("none")).toUtf8());
    // xdg-open picks a desktop's own opener from these variables and may fall back to BROWSER,
    // either of which would bypass the recorder. QTEST_MAIN has already created the application by
    // now, so the changed display doesn't affect the test's own windows.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"})
        qunsetenv(name);
    // xdg-open hands links to desktop entries only when it believes a display is there.
    qputenv("DISPLAY", ":velmora-test");
}

void TestLinks::cleanup()
{
    // The registration is global, and two tests rely on starting without one: failuresDoNothing()
    // and programRegistersSystemLauncher().
    link_launcher::registerNative(nullptr);
    // The handler appends, so links from an earlier test would break the exact comparisons. If no
    // file was written, the failed removal is ignored.
    QFile::remove(_opened);
}

void TestLinks::launchAsksTheSystemFirst_data()
{
    QTest::addColumn<QString>("target");
    // The fake's answer when it is asked about a URL; the next two columns tell whether it is
    // asked at all and whether it is then told to open it.
    QTest::addColumn<bool>("systemCanOpen");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("launched");

    QTest::newRow("https, handler") << "https://t.me/dervalo_dev" << true << true << true;
    QTest::newRow("mailto, handler") << "mailto:hello@dervalo.dev" << true << true << true;
    QTest::newRow("https, no handler") << "https://t.me/dervalo_dev" << false << true << false;
    // In this row and the two below the fake would agree to open the link, so an empty `asked`
    // list shows that the target was rejected before the system was consulted.
    QTest::newRow("no scheme") << "t.me/dervalo_dev" << true << false << false;
    // A space isn't allowed in a host name, so QUrl treats this as invalid.
    QTest::newRow("not a URI") << "https://exa mple.com/" << true << false << false;
    QTest::newRow("empty") << "" << true << false << false;
}

void TestLinks::launchAsksTheSystemFirst()
{
    QFETCH(QString, target);
    QFETCH(bool, systemCanOpen);
    QFETCH(bool, asked);
    QFETCH(bool, launched);
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->canOpen = systemCanOpen;
    link_launcher::registerNative(launcher);

    QVERIFY(!runToEnd(link_launcher::launch(target)).error);
    // A list of one, so the comparisons also fail if the launcher is asked or launched twice for a
    // single call.
    const QList<QUrl> url{QUrl(target)};
    QCOMPARE(launcher->asked, asked ? url : QList<QUrl>{});
    QCOMPARE(launcher->launched, launched ? url : QList<QUrl>{});
}

void TestLinks::failuresDoNothing()
{
    // No native half registered: nothing happens, nothing is raised.
    QVERIFY(!runToEnd(link_launcher::launch(QStringLiteral("https://dervalo.dev"))).error);

    auto launcher = std::make_shared<RecordingLauncher>();
    // The fake records the question and then fails. The error must not leave launch(), and a link
    // with no answer must not be opened.
    launcher->failAsking = true;
    link_launcher::registerNative(launcher);
    QVERIFY(!runToEnd(link_launcher::launch(QStringLiteral("https://dervalo.dev"))).error);
    QCOMPARE(launcher->asked.size(), 1);
    QVERIFY(launcher->launched.isEmpty());
}

void TestLinks::dialogRowsOpenLinksAndDialogStaysOpen_data()
{
    QTest::addColumn<bool>("systemCanOpen");
    QTest::newRow("handlers") << true;
    QTest::newRow("no handlers") << false;
}

void TestLinks::dialogRowsOpenLinksAndDialogStaysOpen()
{
    QFETCH(bool, systemCanOpen);
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->canOpen = systemCanOpen;
    link_launcher::registerNative(launcher);
    SocialLinksDialog dialog;
    dialog.show();

    const QList<QAbstractButton*> rows = rowsOf(dialog);
    const QList<ContactLink>& links = Settings::current().contactLinks;
    // Checked before the loop and the fixed indexes below, which reach up to rows[4].
    QCOMPARE(rows.size(), 5);
    QList<QUrl> expected;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]->accessibleName(), links[i].label);
        QStringList texts;
        for (const QLabel* label : rows[i]->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(links[i].label) && texts.contains(links[i].subtitle), qPrintable(texts.join(u'|')));
        // The whole row takes the click: near its left and its right end.
        QTest::mouseClick(rows[i], Qt::LeftButton, {}, QPoint(3, rows[i]->height() / 2));
        QTest::mouseClick(rows[i], Qt::LeftButton, {}, QPoint(rows[i]->width() - 3, rows[i]->height() / 2));
        // Two clicks per row give two equal entries, so five rows give ten URLs in screen order.
        expected << QUrl(links[i].target) << QUrl(links[i].target);
    }
    QCOMPARE(rows[0]->accessibleName(), QStringLiteral("WhatsApp Channel"));
    QCOMPARE(rows[4]->accessibleName(), QStringLiteral("Email"));

    // Launches may finish after the click returns, so this waits. Comparing whole lists also
    // checks that the order of the clicks is kept.
    QTRY_COMPARE(launcher->asked, expected);
    QCOMPARE(launcher->launched, systemCanOpen ? expected : QList<QUrl>{});
    QVERIFY(dialog.isVisible());

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

void TestLinks::systemLauncherHandsTargetOverAsData()
{
#ifdef Q_OS_WIN
    QSKIP("the private desktop of this test is a freedesktop one");
#endif
    link_launcher::registerNative(std::make_shared<SystemLinkLauncher>());
    // Shell syntax in a link reaches the application as text and runs nothing.
    const QString target = QStringLiteral("x-velmora-test://host/p?q=a;b&c=$(touch%20pwned)'x'");
    // Nothing is returned to wait on here, so the result is observed through the handler's file.
    link_launcher::startLaunch(target);

    // The handler runs in another process, hence the wait. The link must arrive in encoded form,
    // with "%20" still in place of a space.
    QTRY_COMPARE(QString::fromUtf8(readFile(_opened)), QUrl(target).toString(QUrl::FullyEncoded) + u'\n');
    QVERIFY(!QFile::exists(QDir(_xdg.path()).filePath(QStringLiteral("pwned"))));
    // A relative file name depends on the directory of whoever creates it, so the test's current
    // directory is checked as well as the private folder.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

void TestLinks::systemLauncherOpensOnlyWhatHasAHandler()
{
#ifdef Q_OS_WIN
    QSKIP("the private desktop of this test is a freedesktop one");
#endif
    link_launcher::registerNative(std::make_shared<SystemLinkLauncher>());
    SocialLinksDialog dialog;
    dialog.show();
    const QList<QAbstractButton*> rows = rowsOf(dialog);

    // Nothing handles https on this desktop; "mailto:" goes to the recorder.
    QTest::mouseClick(rows[1], Qt::LeftButton); // Telegram
    QTest::mouseClick(rows[4], Qt::LeftButton); // Email
    const QString mail = Settings::current().link(QStringLiteral("Email")).target;
    QCOMPARE(mail, QStringLiteral("mailto:") + Settings::current().developerEmail);
    // The Telegram row was clicked first, yet the file must hold the mail link alone.
    QTRY_COMPARE(QString::fromUtf8(readFile(_opened)), mail + u'\n');
    QTest::qWait(300); // a wrongly opened https link would show up by now
    QCOMPARE(QString::fromUtf8(readFile(_opened)), mail + u'\n');
    QVERIFY(dialog.isVisible());
}

void TestLinks::registrationFailureIsReportedAndStartGoesOn()
{
    QStringList lines;
    const ConsoleRecorder recorder(lines);

    // The exception must stop inside registerPlugin(), with its what() text placed in the reported
    // line.
    plugins::registerPlugin(QStringLiteral("link_launcher"),
                            [] { throw std::runtime_error("no system handler table"); });
    QCOMPARE(lines,
             QStringList{QStringLiteral("`link_launcher` threw an error: no system handler table. The app may not "
                                        "function as expected until you remove this plugin from CMakeLists.txt")});

    // The same name registers normally after the failure. The flag is read straight away, so the
    // callback must run during the call, and the line count shows that success prints nothing.
    bool registered = false;
    plugins::registerPlugin(QStringLiteral("link_launcher"), [&] { registered = true; });
    QVERIFY(registered);
    QCOMPARE(lines.size(), 1);
}

void TestLinks::programRegistersSystemLauncher()
{
    QVERIFY(!link_launcher::native());
    plugins::registerProgramPlugins();
    // dynamic_cast gives null both for a different launcher type and for no launcher, so either
    // case fails the check without a crash.
    QVERIFY(dynamic_cast<SystemLinkLauncher*>(link_launcher::native().get()));
}

// The dialogs are widgets, so this needs the full application object rather than a GUI-less one.
QTEST_MAIN(TestLinks)
#include "test_links.moc"
