/*
 * Drives the change-password dialog with simulated keys and clicks against a fake hub, then checks
 * what the hub received, which error is on show and what the outcome is: empty while undecided or
 * after Escape, true after a success, false after a cancel. A test builds a fresh Fixture, sets
 * the hub's reply before the click or key that sends, and then waits with the QTRY macros, whose
 * event loop is also what lets the fake hub answer. Rows come from the slot of the same name
 * ending in _data.
 */
#include "fixtures/coro_test.h"
#include "fixtures/fake_hub.h"

#include "dialogs/change_password_dialog.h"
#include "services/api_service.h"
#include "ui/circular_progress.h"
#include "ui/text_field.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Serves both to set or hold the reply and to check the target of the request that arrives.
const QString kChange = QStringLiteral("/api/auth/change-password");

// The dialog on its own against a fake hub, signed in with token "tok".
struct Fixture {
    // Members are built in this order and destroyed in reverse, so the dialog goes before the
    // service it was made with, and the service before the hub it calls.
    FakeHub hub;
    ApiService api;
    std::unique_ptr<ChangePasswordDialog> dialog;

    // With hubReachable false the hub still exists and takes setReply calls, but the service is
    // pointed at another address, so no request gets to it.
    explicit Fixture(bool hubReachable = true, Timings::ms silenceLimit = Timings{}.hubSilenceLimit)
        : api(hubReachable ? hub.baseUrl() : unreachableBaseUrl(), silenceLimit)
    {
        api.setToken(QStringLiteral("tok"));
        dialog = std::make_unique<ChangePasswordDialog>(api);
    }

    // The name must match an object name set inside the dialog, since the result of findChild is
    // used directly. The inner line edit is returned because that is what takes the key events.
    QLineEdit* field(const char* name) const
    {
        return dialog->findChild<TextField*>(QString::fromLatin1(name))->edit();
    }
    QLineEdit* current() const { return field("currentPasswordField"); }
    QLineEdit* newPassword() const { return field("newPasswordField"); }
    QLineEdit* confirmation() const { return field("confirmPasswordField"); }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QPushButton* change() const { return button("changePasswordButton"); }
    QPushButton* cancel() const { return button("cancelButton"); }
    QWidget* progress() const { return dialog->findChild<CircularProgress*>(QStringLiteral("changePasswordProgress")); }
    // Gives an empty text whenever the label is not visible, whatever it still holds. A closed
    // dialog hides its children too, so this is also empty after closing.
    QString shownError() const
    {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("changePasswordError"));
        return label->isVisible() ? label->text() : QString();
    }

    // Keys insert at the cursor and do not replace, so a second call on the same dialog would add
    // to the first texts.
    void type(const QString& currentText, const QString& newText, const QString& confirmText)
    {
        typeInto(current(), currentText);
        typeInto(newPassword(), newText);
        typeInto(confirmation(), confirmText);
    }

    // One key press per character, also for characters beyond Latin-1.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        // Going by code point keeps a surrogate pair in one event: two emoji are four UTF-16 units
        // but two key presses. The key code stays unknown because the text carries the character.
        for (const char32_t codePoint : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&codePoint, 1), Qt::NoModifier);
    }
};

} // namespace

class TestChangePasswordDialog : public QObject {
    Q_OBJECT
private slots:
    void checksBeforeSending_data();
    void checksBeforeSending();
    void hubFailuresStayInDialog_data();
    void hubFailuresStayInDialog();
    void modalResults_data();
    void modalResults();
    void enterRunsOnlyFromConfirmation();
    void cancelWhileBusyLeavesClosedDialogAlone_data();
    void cancelWhileBusyLeavesClosedDialogAlone();
};

// The rows fix the order of the checks: empty fields first, then length, then match. Where a row
// breaks several rules, only the message of the first is expected.
void TestChangePasswordDialog::checksBeforeSending_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("expectedError"); // empty: sent, and the dialog closes with true

    const QString fill = QStringLiteral("Fill all fields");
    const QString tooShort = QStringLiteral("New password must be at least 4 characters");
    const QString mismatch = QStringLiteral("New passwords do not match");
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << fill;
    QTest::newRow("current empty") << ""
                                   << "abcd"
                                   << "abcd" << fill;
    // The empty text is also shorter than four and differs from "x", yet the message about filling
    // the fields wins.
    QTest::newRow("new empty, before any other check") << "old"
                                                       << ""
                                                       << "x" << fill;
    QTest::newRow("three letters") << "old"
                                   << "abc"
                                   << "abc" << tooShort;
    // "abc" is too short and differs from "zzz" as well; the length message comes first.
    QTest::newRow("length before match") << "old"
                                         << "abc"
                                         << "zzz" << tooShort;
    // An empty confirmation counts as a mismatch, not as an unfilled field: only the other two
    // fields take part in the first check.
    QTest::newRow("confirmation empty") << "old"
                                        << "abcd"
                                        << "" << mismatch;
    QTest::newRow("confirmation differs") << "old"
                                          << "abcd"
                                          << "abcD" << mismatch;
    // Nothing is trimmed before comparing, so the five characters "abcd " differ from "abcd".
    QTest::newRow("confirmation with an extra space") << "old"
                                                      << "abcd"
                                                      << "abcd " << mismatch;
    QTest::newRow("exactly four") << "old"
                                  << "abcd"
                                  << "abcd"
                                  << "";
    // Two emoji are four UTF-16 code units.
    QTest::newRow("length in UTF-16 code units") << "old"
                                                 << "🔑🔑"
                                                 << "🔑🔑"
                                                 << "";
    // The hub must get the spaces too, in both passwords; the test compares the sent JSON with
    // these very texts.
    QTest::newRow("spaces at the ends are sent") << " old "
                                                 << " ab d "
                                                 << " ab d "
                                                 << "";
}

// A row with an error must send nothing and leave the dialog open and undecided. A row without one
// must send a single request and close the dialog with true.
void TestChangePasswordDialog::checksBeforeSending()
{
    QFETCH(QString, current);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, expectedError);
    Fixture f;
    f.hub.setReply(kChange, {200, R"({"success":true})"});
    f.dialog->show();
    f.type(current, newPassword, confirmation);
    // Shows that the key events produced the intended text, so a later failure is about the dialog
    // and not about the typing.
    QCOMPARE(f.newPassword()->text(), newPassword);
    QTest::mouseClick(f.change(), Qt::LeftButton);

    if (!expectedError.isEmpty()) {
        // The error is awaited before the requests are counted: a count taken right after the
        // click would be zero even for a request on its way.
        QTRY_COMPARE(f.shownError(), expectedError);
        QCOMPARE(f.hub.requests().size(), 0);
        QVERIFY(f.dialog->isVisible());
        QCOMPARE(f.dialog->outcome(), std::nullopt);
        return;
    }
    QTRY_COMPARE(f.dialog->outcome(), std::optional<bool>(true));
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.hub.requests().size(), 1);
    const FakeHub::Request& request = f.hub.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, kChange);
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok"));
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    // Comparing whole objects also rejects extra keys, such as a confirmation sent along.
    QCOMPARE(sent,
             (QJsonObject{{QStringLiteral("currentPassword"), current}, {QStringLiteral("newPassword"), newPassword}}));
}

// Each row is a way for the change to fail after the local checks have passed, with the words the
// dialog must then show.
void TestChangePasswordDialog::hubFailuresStayInDialog_data()
{
    QTest::addColumn<bool>("hubReachable");
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::addColumn<QString>("expectedError");

    QTest::newRow("wrong current password")
        << true << FakeHub::Reply{403, R"({"error":"Current password is incorrect"})"}
        << "Current password is incorrect";
    // Without an "error" in the reply a general text stands in for it.
    QTest::newRow("refused without error") << true << FakeHub::Reply{500, "{}"} << "Request failed";
    // Both occurrences of "Exception: " are taken out, not just a leading one, which turns "Hub
    // Exception: store Exception: disk full" into "Hub store disk full".
    QTest::newRow("Exception: in the middle, twice")
        << true << FakeHub::Reply{400, R"({"error":"Hub Exception: store Exception: disk full"})"}
        << "Hub store disk full";
    QTest::newRow("error not a text") << true << FakeHub::Reply{400, R"({"error":7})"}
                                      << R"(The hub's "error" is a number, not a text)";
    // Status 200 alone is no success; the body must also be a JSON object.
    QTest::newRow("reply a list") << true << FakeHub::Reply{200, "[]"} << "Reply is a list, not a JSON object";
    QTest::newRow("hub unreachable") << false << FakeHub::Reply{} << "Connection refused";
    // The message says 30 seconds although this row runs with a limit of 300 ms, so its wording
    // does not follow the limit handed to the service.
    QTest::newRow("hub silent") << true << FakeHub::Reply{.neverAnswer = true}
                                << "The hub did not answer within 30 seconds";
}

// After a failure the dialog must be ready for another try: open, undecided, no longer busy, and
// with all three texts kept so that nothing has to be typed again.
void TestChangePasswordDialog::hubFailuresStayInDialog()
{
    QFETCH(bool, hubReachable);
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, expectedError);
    using namespace std::chrono_literals;
    // The short limit only where the hub is meant to fall silent: requests run on a
    // thread of their own, while this fake hub answers only when this thread comes round.
    Fixture f(hubReachable, reply.neverAnswer ? 300ms : Timings{}.hubSilenceLimit);
    f.hub.setReply(kChange, reply);
    f.dialog->show();
    f.type(QStringLiteral("old-pass"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    QTest::keyClick(f.confirmation(), Qt::Key_Return);

    QTRY_COMPARE(f.shownError(), expectedError);
    // The button has a wait of its own, so the test does not depend on it being enabled in the
    // same step that shows the error.
    QTRY_VERIFY(f.change()->isEnabled());
    QVERIFY(!f.progress()->isVisible());
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.dialog->outcome(), std::nullopt);
    QCOMPARE(f.current()->text(), QStringLiteral("old-pass"));
    QCOMPARE(f.newPassword()->text(), QStringLiteral("new-pass"));
    QCOMPARE(f.confirmation()->text(), QStringLiteral("new-pass"));
}

// Cancel and Escape are told apart, false against an empty optional. Neither sends anything,
// although all fields are filled validly by then.
void TestChangePasswordDialog::modalResults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<bool>>("expected");
    QTest::addColumn<int>("requests");
    QTest::newRow("accepted by the hub") << "change" << std::optional<bool>(true) << 1;
    QTest::newRow("cancel with filled fields") << "cancel" << std::optional<bool>(false) << 0;
    QTest::newRow("dismissed with Escape") << "escape" << std::optional<bool>() << 0;
}

void TestChangePasswordDialog::modalResults()
{
    QFETCH(QString, action);
    QFETCH(std::optional<bool>, expected);
    QFETCH(int, requests);
    Fixture f;
    f.hub.setReply(kChange, {200, R"({"success":true})"});

    // Answered from inside the modal loop, as an administrator would.
    QTimer::singleShot(0, f.dialog.get(), [&] {
        f.type(QStringLiteral("old-pass"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
        if (action == u"change")
            QTest::mouseClick(f.change(), Qt::LeftButton);
        else if (action == u"cancel")
            QTest::mouseClick(f.cancel(), Qt::LeftButton);
        else
            QTest::keyClick(f.confirmation(), Qt::Key_Escape);
    });
    // The timer has to be queued before this call, which returns only once the dialog has been
    // answered. The star unwraps the optional of runToEnd, which is empty if the task threw; the
    // optional inside it is the dialog's own answer.
    const std::optional<bool> result = *runToEnd(f.dialog->run()).value;

    QCOMPARE(result, expected);
    QCOMPARE(f.hub.requests().size(), requests);
}

// All fields are valid from the start, so only the field that has the key press can explain why
// nothing is sent.
void TestChangePasswordDialog::enterRunsOnlyFromConfirmation()
{
    Fixture f;
    f.hub.setReply(kChange, {200, R"({"success":true})"});
    f.dialog->show();
    f.type(QStringLiteral("old-pass"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));

    QTest::keyClick(f.current(), Qt::Key_Return);
    QTest::keyClick(f.newPassword(), Qt::Key_Enter);
    // Nothing signals that a request was not sent, so a mistaken one gets 50 ms to arrive.
    QTest::qWait(50);
    QCOMPARE(f.hub.requests().size(), 0);
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.shownError(), QString());

    QTest::keyClick(f.confirmation(), Qt::Key_Return);
    QTRY_COMPARE(f.dialog->outcome(), std::optional<bool>(true));
    QCOMPARE(f.hub.requests().size(), 1);
}

// The first row keeps the dialog alive so that its state can be read after the late reply; the
// second makes that reply arrive when there is no dialog left.
void TestChangePasswordDialog::cancelWhileBusyLeavesClosedDialogAlone_data()
{
    QTest::addColumn<bool>("destroyDialog");
    QTest::newRow("closed") << false;
    QTest::newRow("closed and destroyed") << true;
}

void TestChangePasswordDialog::cancelWhileBusyLeavesClosedDialogAlone()
{
    QFETCH(bool, destroyDialog);
    Fixture f;
    f.hub.setReply(kChange, {403, R"({"error":"Current password is incorrect"})"});
    f.hub.hold(kChange);
    // Has to exist before the release, or the reply could be sent uncounted.
    QSignalSpy sent(&f.hub, &FakeHub::replySent);
    f.dialog->show();
    f.type(QStringLiteral("old-pass"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    QTest::mouseClick(f.change(), Qt::LeftButton);
    QTRY_VERIFY(!f.change()->isEnabled());
    QVERIFY(f.progress()->isVisible());
    QVERIFY(f.change()->text().isEmpty());

    // "Cancel" works at once while the change is under way.
    QTest::mouseClick(f.cancel(), Qt::LeftButton);
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->outcome(), std::optional<bool>(false));
    // The request must have reached the hub before the release, so that the reply can leave only
    // after the dialog was closed and, in the second row, destroyed.
    QTRY_COMPARE(f.hub.held().size(), 1);
    if (destroyDialog)
        f.dialog.reset();

    // The failure comes only now: it must leave the closed dialog as it was.
    f.hub.release();
    QTRY_COMPARE(sent.count(), 1);
    if (!destroyDialog) {
        QCOMPARE(f.dialog->outcome(), std::optional<bool>(false));
        QCOMPARE(f.shownError(), QString());
        QVERIFY(!f.dialog->isVisible());
    }
}

QTEST_MAIN(TestChangePasswordDialog)
#include "test_change_password_dialog.moc"
