#include "fixtures/files.h"
#include "fixtures/recording_launcher.h"

#include "dialogs/update_dialog.h"
#include "platform/link_launcher.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

using Phase = UpdateDialogState::Phase;

// Each end of the process the dialog asked for: the exit code and when.
struct ExitRecord {
    // The code passed to the exit hook, and the milliseconds since initTestCase started the shared
    // clock.
    int code;
    qint64 atMs;
};
// Global because the exit hook is static and can fire after the dialog is gone. init() empties it,
// so a count of 1 refers to the current row.
QList<ExitRecord> exits;
QElapsedTimer sinceStart;

// A launcher whose system cannot open anything: it records the attempt and fails.
class FailingLauncher : public RecordingLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override
    {
        // Recorded before the throw, so a test can still see that the attempt was made and with
        // which address.
        launched.append(url);
        throw std::runtime_error("no application for the link");
        // Never reached, but a co_return makes this function a coroutine. Without it the exception
        // would leave the call itself instead of surfacing where the task is awaited.
        co_return false;
    }
};

// The screen beneath, with the dialog over it, opened as the checker opens it.
struct Fixture {
    // The screen is shown before the dialog is built over it, and the barrier rule is set before
    // open(), so no click can meet a dialog with the wrong rule.
    explicit Fixture(UpdateOffer offer, const Timings& timings = slowTicks())
    {
        screen.resize(900, 640);
        screen.show();
        dialog = std::make_unique<UpdateDialog>(offer, &screen, timings);
        dialog->setBarrierDismissible(!offer.forced);
        dialog->open();
    }

    // Ticks only when the test drives them.
    static Timings slowTicks()
    {
        Timings timings;
        // One hour, or 3,600,000 ms, is far longer than a test runs, so the timer counts as active
        // but does not move the progress. Tests can therefore check each step without racing it.
        timings.updateProgressTick = std::chrono::hours(1);
        return timings;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return dialog->findChild<T*>(name);
    }

    QPushButton* button(const QString& name) const { return find<QPushButton>(name); }
    // The label must exist, since its pointer is used unchecked. shows() is the helper to use for
    // parts that may be absent.
    QString text(const QString& name) const { return find<QLabel>(name)->text(); }
    bool shows(const QString& name) const
    {
        // False both for a missing part and for a hidden one. Visibility is asked relative to the
        // dialog, so the answer does not depend on whether the dialog itself is on screen.
        const QWidget* widget = find(name);
        return widget && widget->isVisibleTo(dialog.get());
    }

    void startDownload() const { QTest::mouseClick(button(QStringLiteral("downloadButton")), Qt::LeftButton); }
    void finishDownload() const
    {
        // The click enters the Downloading phase, and advance() is then repeated until the state
        // says it is finished, which takes 20 steps. Processing events afterwards lets pending
        // view updates run before a test reads the widgets.
        startDownload();
        while (!dialog->state().downloadFinished)
            dialog->state().advance();
        QCoreApplication::processEvents();
    }
    // Brings a freshly opened dialog to the given phase. It works only from Offer: for Offer
    // itself nothing is done, and for Complete the download is both started and finished.
    void reach(Phase phase) const
    {
        if (phase == Phase::Downloading)
            startDownload();
        else if (phase == Phase::Complete)
            finishDownload();
        QCoreApplication::processEvents();
        QCOMPARE(dialog->state().phase(), phase);
    }
    // Escape as the keyboard sends it: to whatever has the focus.
    void pressEscape() const
    {
        // A dialog without a focus widget gets the key directly. Otherwise the key starts at the
        // focused child and travels up only if that child ignores it, as in real use.
        QWidget* target = dialog->focusWidget();
        QTest::keyClick(target ? target : dialog.get(), Qt::Key_Escape);
    }

    // The order of these two members matters. The dialog is a child of the screen and is also
    // owned by the pointer; being declared last it is destroyed first and leaves its parent. In
    // the other order the screen would delete it and the pointer would delete it again.
    QWidget screen;
    std::unique_ptr<UpdateDialog> dialog;
};

UpdateOffer offer(bool forced, const QString& url = QStringLiteral("https://updates.example/admin-2.0.msi"))
{
    return {QStringLiteral("2.0.0"), url, QStringLiteral("Faster lists"), forced};
}

QColor inkOf(QWidget* widget)
{
    // Styling is applied when a widget is polished, which may not have happened yet for a part
    // that was never shown. Reading the palette earlier could give the inherited colour.
    widget->ensurePolished();
    return widget->palette().color(QPalette::WindowText);
}

// The badge's fill, from what is drawn inside its edge.
QColor badgeFill(QWidget* badge)
{
    return badge->grab().toImage().pixelColor(6, badge->height() / 2);
}

} // namespace

class TestUpdateDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void phasesShowTheirParts_data();
    void phasesShowTheirParts();
    void eachPhaseStartsUnderTheVersion_data();
    void eachPhaseStartsUnderTheVersion();
    void progressShowsEachPercentThenCompletes();
    void realTimerRunsTheDisplayInSixSeconds();
    void closeRules_data();
    void closeRules();
    void barrierCoversTheScreenButNotTheCard();
    void focusGoesBackWhereItWas_data();
    void focusGoesBackWhereItWas();
    void longHubTextsStayInsideTheCard();
    void hubTextsAreCutBeforeLayout_data();
    void hubTextsAreCutBeforeLayout();
    void installHandsOverOnlyWebAddresses_data();
    void installHandsOverOnlyWebAddresses();
    void failedHandOverKeepsTheConsole_data();
    void failedHandOverKeepsTheConsole();
    void systemHandOverIsCheckedWithinFiveSeconds_data();
    void systemHandOverIsCheckedWithinFiveSeconds();
    void exitFollowsTwoSecondsLater_data();
    void exitFollowsTwoSecondsLater();
    void installRunsOnce();
};

void TestUpdateDialog::initTestCase()
{
    // The clock starts before the hook is installed, because the hook reads it. Both last for the
    // whole run.
    sinceStart.start();
    // Never the real end of the process in this program.
    UpdateDialog::setProcessExit([](int code) { exits.append({code, sinceStart.elapsed()}); });
}

void TestUpdateDialog::init()
{
    exits.clear();
}

void TestUpdateDialog::cleanup()
{
    // Drops the launcher of the finished row, so that the next one starts without an opener unless
    // it registers its own.
    link_launcher::registerNative(nullptr);
}

void TestUpdateDialog::phasesShowTheirParts_data()
{
    QTest::addColumn<bool>("forced");
    QTest::newRow("offered") << false;
    QTest::newRow("forced") << true;
}

void TestUpdateDialog::phasesShowTheirParts()
{
    QFETCH(bool, forced);
    Fixture f(offer(forced));
    // The expected accent: red for a forced update, blue for an offered one. Green belongs to the
    // Complete phase in both cases.
    const QColor tint = QColor::fromRgba(forced ? 0xFFE74C3C : 0xFF00B4D8);
    const QColor green = QColor::fromRgba(0xFF2ECC71);
    QWidget* badge = f.find(QStringLiteral("updateBadge"));
    const QColor fill = badgeFill(badge);
    // Compares the channels and not an exact colour. The forced accent has red 0xE7 over blue
    // 0x3C, the offered one blue 0xD8 over red 0x00, so the stronger channel tells which tint the
    // fill carries.
    QVERIFY2(forced ? fill.red() > fill.blue() : fill.blue() > fill.red(), qPrintable(fill.name()));

    // The window is named by the phase's title.
    const auto windowName = [&f] {
        return QAccessible::queryAccessibleInterface(f.dialog.get())->text(QAccessible::Name);
    };
    const QString offerTitle = forced ? QStringLiteral("Update Required") : QStringLiteral("Update Available");

    // Offer
    QCOMPARE(f.dialog->state().phase(), Phase::Offer);
    QCOMPARE(windowName(), offerTitle);
    QVERIFY(f.shows(QStringLiteral("offerIcon")) && !f.shows(QStringLiteral("downloadingIcon"))
            && !f.shows(QStringLiteral("completeIcon")));
    QCOMPARE(inkOf(f.find(QStringLiteral("offerIcon"))), tint);
    QCOMPARE(f.text(QStringLiteral("offerTitle")),
             forced ? QStringLiteral("Update Required") : QStringLiteral("Update Available"));
    QCOMPARE(inkOf(f.find(QStringLiteral("offerTitle"))), forced ? tint : QColor(Qt::white));
    QVERIFY(!f.shows(QStringLiteral("completeTitle")));
    QCOMPARE(f.text(QStringLiteral("updateVersion")), QStringLiteral("v2.0.0"));
    QVERIFY(f.shows(QStringLiteral("changelogBox")));
    QCOMPARE(f.text(QStringLiteral("updateChangelog")), QStringLiteral("Faster lists"));
    // With plain text, markup sent by the hub is displayed as characters and not interpreted.
    QVERIFY(f.find<QLabel>(QStringLiteral("updateChangelog"))->textFormat() == Qt::PlainText);
    QCOMPARE(f.shows(QStringLiteral("laterButton")), !forced);
    QVERIFY(f.shows(QStringLiteral("downloadButton")));
    QCOMPARE(f.button(QStringLiteral("downloadButton"))->text(),
             forced ? QStringLiteral("Update Now") : QStringLiteral("Download"));
    QVERIFY(!f.shows(QStringLiteral("updateProgressBar")) && !f.shows(QStringLiteral("installButton")));

    // Downloading: no button at all.
    f.reach(Phase::Downloading);
    QCOMPARE(windowName(), offerTitle);
    QVERIFY(f.shows(QStringLiteral("downloadingIcon")) && !f.shows(QStringLiteral("offerIcon")));
    QCOMPARE(inkOf(f.find(QStringLiteral("downloadingIcon"))), tint);
    QVERIFY(f.shows(QStringLiteral("offerTitle")) && !f.shows(QStringLiteral("changelogBox")));
    QVERIFY(f.shows(QStringLiteral("updateProgressBar")));
    QCOMPARE(f.find(QStringLiteral("updateProgressBar"))->accessibleName(), QStringLiteral("Download progress"));
    // Goes through all push buttons of the dialog, not just the known names, so a button added
    // later is covered too. The object name is printed if one shows.
    for (const QPushButton* button : f.dialog->findChildren<QPushButton*>())
        QVERIFY2(!button->isVisibleTo(f.dialog.get()), qPrintable(button->objectName()));

    // Complete
    f.reach(Phase::Complete);
    QCOMPARE(windowName(), QStringLiteral("Download Complete"));
    QVERIFY(f.shows(QStringLiteral("completeIcon")) && !f.shows(QStringLiteral("downloadingIcon")));
    QCOMPARE(inkOf(f.find(QStringLiteral("completeIcon"))), green);
    QVERIFY(f.shows(QStringLiteral("completeTitle")) && !f.shows(QStringLiteral("offerTitle")));
    QCOMPARE(f.text(QStringLiteral("completeTitle")), QStringLiteral("Download Complete"));
    QCOMPARE(inkOf(f.find(QStringLiteral("completeTitle"))), green);
    QCOMPARE(f.text(QStringLiteral("updateCompleteText")),
             QStringLiteral("Update downloaded. The app will restart to install."));
    QVERIFY(!f.shows(QStringLiteral("updateProgressBar")) && f.shows(QStringLiteral("installButton")));
    QCOMPARE(f.text(QStringLiteral("updateVersion")), QStringLiteral("v2.0.0"));
    // In a button's text a single "&" marks a shortcut key and is dropped from the accessible
    // name. Reading the name proves that the ampersand is kept as a character.
    QCOMPARE(QAccessible::queryAccessibleInterface(f.button(QStringLiteral("installButton")))->text(QAccessible::Name),
             QStringLiteral("Restart & Install"));
    // The button that had the focus before is hidden by now, so the focus must have been moved
    // here for the keyboard to continue.
    QVERIFY(f.button(QStringLiteral("installButton"))->hasFocus());
    // The tint stays the offer's.
    QCOMPARE(badgeFill(badge), fill);
}

void TestUpdateDialog::eachPhaseStartsUnderTheVersion_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("first"); // the phase's topmost widget

    QTest::newRow("offer") << Phase::Offer << "changelogBox";
    QTest::newRow("downloading") << Phase::Downloading << "updateProgressBar";
    QTest::newRow("complete") << Phase::Complete << "updateCompleteText";
}

void TestUpdateDialog::eachPhaseStartsUnderTheVersion()
{
    QFETCH(Phase, phase);
    QFETCH(QString, first);
    Fixture f(offer(false));
    f.reach(phase);
    QTRY_VERIFY(f.shows(first));
    const QWidget* card = f.find(QStringLiteral("updateCard"));
    const QWidget* version = f.find(QStringLiteral("updateVersion"));
    const int versionBottom = version->mapTo(card, QPoint(0, version->height())).y();
    // The phase's content follows the version line 20 pixels below, in every phase:
    // what the card holds spare lies below it.
    QCOMPARE(f.find(first)->mapTo(card, QPoint(0, 0)).y() - versionBottom, 20);
}

void TestUpdateDialog::progressShowsEachPercentThenCompletes()
{
    Fixture f(offer(false));
    QProgressBar* bar = f.find<QProgressBar>(QStringLiteral("updateProgressBar"));
    f.startDownload();
    QVERIFY(f.dialog->state().progressTimer().isActive());
    // The interval must be the one from the timings, 3,600,000 ms here, so the delay is not fixed
    // in the dialog.
    QCOMPARE(f.dialog->state().progressTimer().interval(), int(Fixture::slowTicks().updateProgressTick.count()));

    // What is displayed after 0 to 19 ticks: 0 straight after the click, 8 after the first tick,
    // 99 after the nineteenth. The steps shrink towards the end, from 8 points to 3.
    const QList<int> percents{0, 8, 15, 22, 29, 36, 42, 48, 53, 59, 64, 68, 73, 77, 81, 85, 89, 93, 96, 99};
    // Starts below zero so that the first value, 0, already counts as a rise.
    int lastValue = -1;
    for (qsizetype tick = 0; tick < percents.size(); ++tick) {
        if (tick > 0)
            f.dialog->state().advance();
        // The label may follow the state a little later, so it is polled; once it matches, the bar
        // is read and must have grown as well.
        QTRY_COMPARE(f.text(QStringLiteral("updateProgressText")),
                     QStringLiteral("%1% \u2014 Downloading...").arg(percents[tick]));
        QCOMPARE(f.dialog->state().phase(), Phase::Downloading);
        QVERIFY(bar->value() > lastValue);
        lastValue = bar->value();
    }
    // The 20th tick ends it at exactly 1.0, never showing 100 %.
    f.dialog->state().advance();
    QCOMPARE(f.dialog->state().progress, 1.0);
    QCOMPARE(f.dialog->state().phase(), Phase::Complete);
    QVERIFY(!f.dialog->state().progressTimer().isActive());
    QTRY_VERIFY(f.shows(QStringLiteral("installButton")));
    // The label, hidden by now, still holds its last downloading text. This shows that no 100 %
    // was written to it on the way out.
    QCOMPARE(f.text(QStringLiteral("updateProgressText")), QStringLiteral("99% \u2014 Downloading..."));
}

void TestUpdateDialog::realTimerRunsTheDisplayInSixSeconds()
{
    // Default timings, so the dialog's own timer does the work and nothing calls advance().
    Fixture f(offer(true), Timings{});
    QStringList shown;
    connect(&f.dialog->state(), &ScreenState::changed, this, [&] {
        if (f.shows(QStringLiteral("updateProgressText")))
            shown << f.text(QStringLiteral("updateProgressText")).section(u'%', 0, 0);
    });
    QElapsedTimer clock;
    // Started before the click, so the measured time covers the whole run of the timer.
    clock.start();
    f.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(f.dialog->state().downloadFinished, 15000);
    const qint64 took = clock.elapsed();

    QCOMPARE(shown, QStringLiteral("0 8 15 22 29 36 42 48 53 59 64 68 73 77 81 85 89 93 96 99").split(u' '));
    // Twenty ticks of 300 ms make 6000 ms at the least. The upper limit is only the 15 seconds
    // waited above, which leaves room for a slow machine.
    QVERIFY2(took >= 20 * 300, qPrintable(QString::number(took)));
    QVERIFY(!f.dialog->state().progressTimer().isActive());
    QTRY_VERIFY(f.shows(QStringLiteral("installButton")));
}

void TestUpdateDialog::closeRules_data()
{
    QTest::addColumn<bool>("forced");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("closes");

    // One rule for each pair of kind and phase. "dismiss" covers Escape and closing the window,
    // which follow the same rule; the barrier differs from it in a forced, completed dialog, where
    // a click outside is still refused.
    const struct {
        const char* name;
        bool forced;
        Phase phase;
        bool later, barrier, dismiss;
    } rules[] = {
        {"offered, offer", false, Phase::Offer, true, true, true},
        {"offered, downloading", false, Phase::Downloading, false, true, true},
        {"offered, complete", false, Phase::Complete, false, true, true},
        {"forced, offer", true, Phase::Offer, false, false, false},
        {"forced, downloading", true, Phase::Downloading, false, false, false},
        {"forced, complete", true, Phase::Complete, false, false, true},
    };
    for (const auto& rule : rules) {
        // The Later row is added only where the button can be used, as there is nothing to click
        // elsewhere. Six rules thus give 19 rows: three each, and one for Later.
        if (rule.later)
            QTest::addRow("%s: Later", rule.name) << rule.forced << rule.phase << "later" << true;
        QTest::addRow("%s: click outside", rule.name) << rule.forced << rule.phase << "barrier" << rule.barrier;
        QTest::addRow("%s: Escape", rule.name) << rule.forced << rule.phase << "escape" << rule.dismiss;
        QTest::addRow("%s: window close", rule.name) << rule.forced << rule.phase << "close" << rule.dismiss;
    }
}

void TestUpdateDialog::closeRules()
{
    QFETCH(bool, forced);
    QFETCH(Phase, phase);
    QFETCH(QString, way);
    QFETCH(bool, closes);
    Fixture f(offer(forced));
    // Watches from before the phase is reached, so a dialog that finished too early would be
    // counted as well.
    QSignalSpy finished(f.dialog.get(), &QDialog::finished);
    f.reach(phase);
    QTRY_VERIFY(f.dialog->isVisible());

    // The click outside is aimed 6 pixels from the bottom left corner. On the 900 by 640 screen
    // that is the point (6, 634), far from the card.
    if (way == u"later")
        QTest::mouseClick(f.button(QStringLiteral("laterButton")), Qt::LeftButton);
    else if (way == u"barrier")
        QTest::mouseClick(f.dialog.get(), Qt::LeftButton, {}, QPoint(6, f.dialog->height() - 6));
    else if (way == u"escape")
        f.pressEscape();
    else
        f.dialog->close();

    QCOMPARE(f.dialog->isVisible(), !closes);
    QCOMPARE(finished.size(), closes ? 1 : 0);
    if (closes)
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    // A close attempt must not move the phase, whether it is accepted or refused.
    QCOMPARE(f.dialog->state().phase(), phase);
    // Closing stops the progress display; a refused close leaves it running.
    QCOMPARE(f.dialog->state().progressTimer().isActive(), phase == Phase::Downloading && !closes);
    QVERIFY(exits.isEmpty());
}

void TestUpdateDialog::barrierCoversTheScreenButNotTheCard()
{
    Fixture f(offer(false));
    QTRY_VERIFY(f.dialog->isVisible());
    QVERIFY(!f.dialog->isWindow());
    QCOMPARE(f.dialog->geometry(), f.screen.rect());
    f.screen.resize(1100, 700);
    QTRY_COMPARE(f.dialog->geometry(), QRect(0, 0, 1100, 700));

    // A click on the card itself, away from its buttons, is no click outside.
    QWidget* title = f.find(QStringLiteral("offerTitle"));
    QTest::mouseClick(title, Qt::LeftButton);
    QWidget* card = f.find(QStringLiteral("updateCard"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 3, 3));
    QVERIFY(f.dialog->isVisible());
    QTest::mouseClick(f.dialog.get(), Qt::LeftButton, {}, card->geometry().topLeft() - QPoint(2, 2));
    QVERIFY(!f.dialog->isVisible());
}

void TestUpdateDialog::focusGoesBackWhereItWas_data()
{
    QTest::addColumn<bool>("disabledMeanwhile");
    QTest::newRow("to the control that had it") << false;
    QTest::newRow("to the screen, when that control was disabled meanwhile") << true;
}

void TestUpdateDialog::focusGoesBackWhereItWas()
{
    QFETCH(bool, disabledMeanwhile);
    QWidget screen;
    auto* before = new QPushButton(QStringLiteral("Before"), &screen);
    screen.resize(900, 640);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    before->setFocus(Qt::TabFocusReason);
    UpdateDialog dialog(offer(false), &screen, Fixture::slowTicks());
    dialog.open();
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QPushButton*>(QStringLiteral("downloadButton")));

    before->setEnabled(!disabledMeanwhile);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(QApplication::focusWidget(), disabledMeanwhile ? &screen : static_cast<QWidget*>(before));
}

void TestUpdateDialog::longHubTextsStayInsideTheCard()
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("- fix number %1").arg(i);
    // A version of 5000 digits without a place to break, and a changelog of 3000 lines: one
    // strains the width, the other the height.
    Fixture f({QString(5000, u'9'), QString(), lines.join(u'\n'), false});
    QTRY_VERIFY(f.dialog->isVisible());
    const QWidget* card = f.find(QStringLiteral("updateCard"));
    // The width is fixed, so the long version may not stretch the card.
    QCOMPARE(card->width(), 400);
    QVERIFY2(card->height() < f.screen.height(), qPrintable(QString::number(card->height())));
    QVERIFY(f.dialog->rect().contains(card->geometry()));
    // The long changelog scrolls, by keyboard too.
    QWidget* scroll = f.find(QStringLiteral("changelogScroll"));
    QCOMPARE(scroll->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(scroll->accessibleName(), QStringLiteral("What's new"));
    QWidget* box = f.find(QStringLiteral("changelogBox"));
    // Taken before the focus moves into the box, as the picture to compare with later.
    const QImage unfocused = box->grab().toImage();
    // Keyboard focus needs an active window; without waiting, the Tab keys could go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    // Stops as soon as the scroll area has the focus and gives up after four Tabs, so a broken tab
    // order fails the check below instead of looping forever.
    for (int i = 0; i < 4 && !scroll->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(scroll->hasFocus());
    QVERIFY2(box->grab().toImage() != unfocused, "the focus shows");
    QScrollBar* bar = static_cast<QScrollArea*>(scroll)->verticalScrollBar();
    QTest::keyClick(scroll, Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
}

void TestUpdateDialog::hubTextsAreCutBeforeLayout_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("changelog");
    // 5000 repeats of four characters give 20,000 characters and as many line breaks as repeats,
    // in a field meant for one line.
    QTest::newRow("version of many lines") << QStringLiteral("2.0\n").repeated(5000) << QStringLiteral("Faster lists");
    // The repeated text has 6 characters, so 33,554,432 / 6 gives 5,592,405 repeats and 33,554,430
    // characters. Laying out that much would block the dialog, so it must be shortened beforehand.
    QTest::newRow("changelog of 32 MB") << QStringLiteral("2.0.0")
                                        << QStringLiteral("- fix\n").repeated(32 * 1024 * 1024 / 6);
    // Shown in the order sent: the controls that would turn it around show as marks.
    QTest::newRow("bidirectional controls") << u"2.0\u202E1.3"_qs << u"- fix \u2067gnissim\u2069 files"_qs;
}

void TestUpdateDialog::hubTextsAreCutBeforeLayout()
{
    QFETCH(QString, version);
    QFETCH(QString, changelog);
    // Forced, because such a dialog has no Later button: if its main button were pushed off
    // screen, the user could not go on.
    Fixture f({version, QString(), changelog, true});
    QTRY_VERIFY(f.dialog->isVisible());
    // A forced dialog's only way on stays on screen.
    QWidget* main = f.button(QStringLiteral("downloadButton"));
    // The button and the screen belong to different windows, so both rectangles are converted to
    // global coordinates before they are compared.
    const QRect screen(f.screen.mapToGlobal(QPoint(0, 0)), f.screen.size());
    QVERIFY(screen.contains(QRect(main->mapToGlobal(QPoint(0, 0)), main->size())));
    auto* versionLine = f.find<QLabel>(QStringLiteral("updateVersion"));
    QVERIFY(versionLine->text().startsWith(QStringLiteral("v2.0")));
    QVERIFY(!versionLine->text().contains(u'\n'));
    // Less than two line heights means that the version takes a single line, even though the line
    // breaks sent with it are gone from the text.
    QVERIFY(versionLine->height() < 2 * versionLine->fontMetrics().height());
    // However much the hub sends, at most 10,000 characters may reach the label.
    QVERIFY(f.text(QStringLiteral("updateChangelog")).size() <= 10000);
    for (const QString& shown : {versionLine->text(), f.text(QStringLiteral("updateChangelog"))})
        QVERIFY(!shown.contains(QChar(0x202E)) && !shown.contains(QChar(0x2067)) && !shown.contains(QChar(0x2069)));
}

void TestUpdateDialog::installHandsOverOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    // What the opener must receive, decoded; empty when nothing may be opened.
    QTest::addColumn<QString>("received");

    // Holds characters with a meaning to a command shell. The lone "%" is followed by "7" and a
    // quote, which is no valid escape, so QUrl encodes it as "%25" and decoding gives back the
    // same text.
    const QString meta = QStringLiteral("https://updates.example/get update.msi?a=1&b=2|3^4<5>6%7\"8'9 & calc.exe");
    QTest::newRow("https") << "https://updates.example/admin-2.0.msi"
                           << "https://updates.example/admin-2.0.msi";
    QTest::newRow("http with port") << "http://127.0.0.1:8080/files/update.msi"
                                    << "http://127.0.0.1:8080/files/update.msi";
    QTest::newRow("spaces and metacharacters") << meta << meta;
    // Scheme and host are compared without regard to case and come out in lower case, while the
    // path keeps its capitals.
    QTest::newRow("capitals") << "HTTPS://Updates.Example/Admin.msi"
                              << "https://updates.example/Admin.msi";
    // An empty address and a blank one differ: with none at all there is nothing to open and the
    // exit follows, while three spaces count as an address that is refused.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("file URL") << "file:///C:/Windows/System32/calc.exe"
                              << "";
    QTest::newRow("file URL with host") << "file://server/share/setup.exe"
                                        << "";
    QTest::newRow("drive path") << "C:\\Updates\\setup.exe"
                                << "";
    QTest::newRow("slashed drive path") << "C:/Updates/setup.bat"
                                        << "";
    QTest::newRow("bare name") << "setup.exe"
                               << "";
    QTest::newRow("relative path") << "updates/install.bat"
                                   << "";
    QTest::newRow("UNC path") << "\\\\server\\share\\setup.exe"
                              << "";
    QTest::newRow("POSIX path") << "/tmp/update.sh"
                                << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("command text") << "& calc.exe"
                                  << "";
    QTest::newRow("no host") << "https:///setup.exe"
                             << "";
    QTest::newRow("no slashes") << "http:setup.exe"
                                << "";
    QTest::newRow("other scheme") << "ftp://updates.example/setup.exe"
                                  << "";
    QTest::newRow("shell scheme") << "ms-settings:windowsupdate"
                                  << "";
    // The address is not trimmed first; a leading space is enough to have it refused.
    QTest::newRow("space before scheme") << " https://updates.example/a.msi"
                                         << "";
}

void TestUpdateDialog::installHandsOverOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, received);
    auto launcher = std::make_shared<RecordingLauncher>();
    link_launcher::registerNative(launcher);
    Timings timings = Fixture::slowTicks();
    // A short delay keeps the rows fast while leaving the exit a separate, later step.
    timings.exitDelay = std::chrono::milliseconds(20);
    Fixture f(offer(true, url), timings);
    f.finishDownload();

    QTest::mouseClick(f.button(QStringLiteral("installButton")), Qt::LeftButton);
    QVERIFY(launcher->asked.isEmpty());
    // The address was given but must not be opened. An empty address goes on below instead, to the
    // exit without a launch.
    if (received.isEmpty() && !url.isEmpty()) {
        // Refused: nothing opened, and the console stays to say so.
        QTRY_VERIFY(f.shows(QStringLiteral("installError")));
        QCOMPARE(f.text(QStringLiteral("installError")), QStringLiteral("Could not open the download address"));
        QVERIFY(f.button(QStringLiteral("installButton"))->isEnabled());
        // Five times the exit delay, so an exit wrongly scheduled by the click would have been
        // recorded by now.
        QTest::qWait(100);
        QCOMPARE(exits.size(), 0);
        QCOMPARE(launcher->launched, QList<QUrl>{});
        return;
    }
    QTRY_COMPARE(exits.size(), 1);
    QCOMPARE(exits.first().code, 0);
    QVERIFY(!f.shows(QStringLiteral("installError")));
    if (received.isEmpty()) {
        QCOMPARE(launcher->launched, QList<QUrl>{});
        return;
    }
    // Whole and once: nothing after a space or "&" is cut off or handed over apart.
    QCOMPARE(launcher->launched, QList<QUrl>{QUrl(url)});
    // Decoding the encoded form shows that spaces, quotes and "&" survive as part of one address.
    QCOMPARE(QUrl::fromPercentEncoding(launcher->launched.first().toEncoded()), received);
}

void TestUpdateDialog::failedHandOverKeepsTheConsole_data()
{
    QTest::addColumn<QString>("system");
    QTest::newRow("the opener fails") << "throws";
    QTest::newRow("the opener says no") << "refuses";
    QTest::newRow("no opener registered") << "none";
}

void TestUpdateDialog::failedHandOverKeepsTheConsole()
{
    QFETCH(QString, system);
    // Stays null in the "none" row, which then registers no opener at all. The other rows differ
    // in whether the opener throws or answers no.
    std::shared_ptr<RecordingLauncher> launcher;
    if (system == u"throws")
        launcher = std::make_shared<FailingLauncher>();
    else if (system == u"refuses")
        launcher = std::make_shared<RecordingLauncher>();
    if (launcher)
        launcher->handsOver = false;
    link_launcher::registerNative(launcher);
    Timings timings = Fixture::slowTicks();
    timings.exitDelay = std::chrono::milliseconds(20);
    Fixture f(offer(false), timings);
    f.finishDownload();
    QPushButton* install = f.button(QStringLiteral("installButton"));
    QVERIFY(!f.shows(QStringLiteral("installError")));

    QTest::mouseClick(install, Qt::LeftButton);
    QTRY_VERIFY(f.shows(QStringLiteral("installError")));
    QCOMPARE(f.text(QStringLiteral("installError")), QStringLiteral("Could not open the download address"));
    QVERIFY(install->isEnabled());
    QVERIFY(f.dialog->isVisible());
    // Ten times the exit delay, to show that a failed hand-over schedules no exit at all.
    QTest::qWait(200);
    QCOMPARE(exits.size(), 0);
    if (launcher)
        QCOMPARE(launcher->launched, QList<QUrl>{QUrl(offer(false).downloadUrl)});

    // Another try, this time taken: handed over once more, and then the end.
    auto taking = std::make_shared<RecordingLauncher>();
    link_launcher::registerNative(taking);
    QTest::mouseClick(install, Qt::LeftButton);
    // Checked without waiting: the old error must vanish with the click itself, before the outcome
    // of the new attempt is known.
    QVERIFY(!f.shows(QStringLiteral("installError")));
    QTRY_COMPARE(exits.size(), 1);
    QCOMPARE(exits.first().code, 0);
    QCOMPARE(taking->launched.size(), 1);
}

void TestUpdateDialog::systemHandOverIsCheckedWithinFiveSeconds_data()
{
#ifdef Q_OS_WIN
    QSKIP("the shell's own result decides there");
#endif
    // What the fake xdg-open, first on PATH, does with the link.
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("fails") << QByteArray("echo 'xdg-open: no method available for opening' >&2\nexit 3") << false;
    QTest::newRow("ends handed over") << QByteArray("exit 0") << true;
    // Still running after 5 s: the application it started has the link.
    QTest::newRow("waits for its application") << QByteArray("sleep 10") << true;
}

void TestUpdateDialog::systemHandOverIsCheckedWithinFiveSeconds()
{
    QFETCH(QByteArray, opener);
    QFETCH(bool, handedOver);
    QTemporaryDir bin;
    const QString fake = bin.filePath(QStringLiteral("xdg-open"));
    QVERIFY(writeFile(fake, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$(dirname \"$0\")/given\"\n" + opener + '\n'));
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    link_launcher::registerNative(std::make_shared<SystemLinkLauncher>());
    // Long and with characters to encode: shown whole up to 300 characters, for copying.
    const QString url = QStringLiteral("https://updates.example/get update.msi?token=") + QString(400, u'a');
    Timings timings = Fixture::slowTicks();
    timings.exitDelay = std::chrono::milliseconds(20);
    Fixture f(offer(false, url), timings);
    f.finishDownload();

    const qint64 pressedAt = sinceStart.elapsed();
    QTest::mouseClick(f.button(QStringLiteral("installButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!exits.isEmpty() || f.shows(QStringLiteral("installError")), 10000);
    const qint64 after = sinceStart.elapsed() - pressedAt;
    qputenv("PATH", path);
    QCOMPARE(QString::fromUtf8(readFile(bin.filePath(QStringLiteral("given")))).trimmed(),
             QUrl(url).toString(QUrl::FullyEncoded));
    if (handedOver) {
        QCOMPARE(exits.size(), 1);
        QVERIFY(!f.shows(QStringLiteral("installError")) && !f.shows(QStringLiteral("installAddress")));
        if (opener.startsWith("sleep"))
            QVERIFY2(after >= 5000 && after < 10000, qPrintable(QString::number(after)));
        return;
    }
    QCOMPARE(f.text(QStringLiteral("installError")), QStringLiteral("Could not open the download address"));
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.button(QStringLiteral("installButton"))->isEnabled());
    auto* address = f.find<QLineEdit>(QStringLiteral("installAddress"));
    QVERIFY(address->isVisibleTo(f.dialog.get()) && address->isReadOnly());
    QCOMPARE(address->text(), url.left(299) + u'…');
    address->selectAll();
    QCOMPARE(address->selectedText(), address->text());
    QTest::qWait(200);
    QCOMPARE(exits.size(), 0);
}

void TestUpdateDialog::exitFollowsTwoSecondsLater_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("meanwhile");

    // Both kinds of address are covered because the exit has to follow with or without a launch;
    // the last two rows take the dialog away during the delay.
    QTest::newRow("with a URL") << "https://updates.example/admin-2.0.msi"
                                << "";
    QTest::newRow("without a URL") << ""
                                   << "";
    QTest::newRow("dialog closed meanwhile") << "https://updates.example/admin-2.0.msi"
                                             << "escape";
    QTest::newRow("dialog gone meanwhile") << ""
                                           << "delete";
}

void TestUpdateDialog::exitFollowsTwoSecondsLater()
{
    QFETCH(QString, url);
    QFETCH(QString, meanwhile);
    auto launcher = std::make_shared<RecordingLauncher>();
    link_launcher::registerNative(launcher);
    // The default timings bring the real exit delay. The download costs no waiting, since
    // finishDownload() steps the state by hand.
    Fixture f(offer(false, url), Timings{});
    f.finishDownload();

    // Read before the click, so the measured delay cannot come out shorter than the real one.
    const qint64 pressedAt = sinceStart.elapsed();
    QTest::mouseClick(f.button(QStringLiteral("installButton")), Qt::LeftButton);
    // Up and answering meanwhile.
    QTest::qWait(300);
    QVERIFY(exits.isEmpty());
    if (meanwhile == u"escape") {
        f.pressEscape();
        QVERIFY(!f.dialog->isVisible());
    } else if (meanwhile == u"delete") {
        // Destroys the dialog with the exit still pending. The exit must come all the same, so it
        // cannot depend on the dialog being alive.
        f.dialog.reset();
    } else {
        QVERIFY(f.dialog->isVisible());
    }

    QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 5000);
    QCOMPARE(exits.first().code, 0);
    // Both times come from the same clock: a click at 5000 and an exit at 7010 give 2010 ms, which
    // passes the lower limit of 2000.
    const qint64 after = exits.first().atMs - pressedAt;
    QVERIFY2(after >= 2000, qPrintable(QString::number(after)));
    QCOMPARE(launcher->launched.size(), url.startsWith(u"https") ? 1 : 0);
    // A little longer, to catch a second exit that would follow the first.
    QTest::qWait(100);
    QCOMPARE(exits.size(), 1);
}

void TestUpdateDialog::installRunsOnce()
{
    auto launcher = std::make_shared<RecordingLauncher>();
    link_launcher::registerNative(launcher);
    Timings timings = Fixture::slowTicks();
    timings.exitDelay = std::chrono::milliseconds(100);
    Fixture f(offer(false), timings);
    f.finishDownload();

    QPushButton* install = f.button(QStringLiteral("installButton"));
    QTest::mouseClick(install, Qt::LeftButton);
    // The second click comes without a wait, as in a double click. The first one must already have
    // locked the button, or the address would be handed over twice and two exits scheduled.
    QTest::mouseClick(install, Qt::LeftButton);
    QVERIFY(!install->isEnabled());
    QTRY_COMPARE(exits.size(), 1);
    // Three times the exit delay, enough for an exit from the second click to show up.
    QTest::qWait(300);
    QCOMPARE(exits.size(), 1);
    QCOMPARE(launcher->launched.size(), 1);
    // Still answering: Escape closes it.
    f.pressEscape();
    QVERIFY(!f.dialog->isVisible());
}

// The Q_OBJECT class is defined in this source, so its meta-object code has to be included after
// it; the test slots are found through that code.
QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
