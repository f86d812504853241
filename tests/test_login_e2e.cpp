/*
 * Walks one account through a password change with real widgets and a real hub process: sign in,
 * change the password in the dialog, then find the old password refused and the new one accepted.
 * The steps depend on each other, because the dialog uses the token that the first sign-in left in
 * its ApiService and the later sign-ins need the hub's changed account. The signIn helper carries
 * each attempt from typing to result.
 */
#include "dialogs/change_password_dialog.h"
#include "features/login/login_screen.h"
#include "fixtures/coro_test.h"
#include "fixtures/stand_in_hub.h"
#include "fixtures/typing.h"
#include "services/api_service.h"
#include "ui/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// What one attempt led to. The tokens are a list so that a callback called twice shows as a size
// of 2.
struct SignIn {
    QStringList tokens;
    QString error;
};

// Signs in through a real sign-in screen by typing and pressing Enter; waits for
// the callback or the red message.
void signIn(ApiService& api, const QString& username, const QString& password, SignIn& outcome)
{
    LoginScreen screen(api, [&](const QString& token) { outcome.tokens << token; });
    screen.show();
    auto* error = screen.findChild<QLabel*>(QStringLiteral("loginError"));
    typeInto(screen, QStringLiteral("usernameField"), username);
    QLineEdit* passwordEdit = screen.findChild<TextField*>(QStringLiteral("passwordField"))->edit();
    QTest::keyClicks(passwordEdit, password);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    // On a timeout this macro returns from the helper only and the caller goes on. The outcome is
    // then empty, and the caller's own comparisons fail as well.
    QTRY_VERIFY_WITH_TIMEOUT(!outcome.tokens.isEmpty() || error->isVisible(), 10000);
    outcome.error = error->isVisible() ? error->text() : QString();
}

} // namespace

// Against the real stand-in hub, started on a free port with its own data folder.
class TestLoginEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signInChangePasswordAndSignInAgain();

private:
    StandInHub _hub;
    QString _baseUrl;
};

void TestLoginEndToEnd::initTestCase()
{
    QVERIFY2(_hub.start(), qPrintable(_hub.error()));
    _baseUrl = _hub.baseUrl();
}

void TestLoginEndToEnd::signInChangePasswordAndSignInAgain()
{
    // The account that the sign-in screen's hint shows is the hub's factory account.
    QString username;
    QString password;
    {
        // A throwaway screen, read for its hint and closed before the real sign-in. Nothing is
        // sent through its service.
        ApiService unused(_baseUrl);
        LoginScreen screen(unused, [](const QString&) {});
        username =
            screen.findChild<QLabel*>(QStringLiteral("hintUsername"))->text().remove(QStringLiteral("Username: "));
        password =
            screen.findChild<QLabel*>(QStringLiteral("hintPassword"))->text().remove(QStringLiteral("Password: "));
    }
    QVERIFY(!username.isEmpty() && !password.isEmpty());
    // The spaces at both ends are deliberate: if one side trimmed the password and the other did
    // not, the last sign-in would fail.
    const QString newPassword = QStringLiteral(" n3w pass ");

    ApiService api(_baseUrl);
    SignIn first;
    signIn(api, username, password, first);
    QCOMPARE(first.error, QString());
    QCOMPARE(first.tokens.size(), 1);
    QCOMPARE(api.token(), std::optional<QString>(first.tokens.first()));

    // The dialog, modal, with the token of that sign-in.
    ChangePasswordDialog dialog(api);
    // Queued before the dialog runs, because the test waits in runToEnd below and could not type
    // after that. The zero timer fires once events are processed.
    QTimer::singleShot(0, &dialog, [&] {
        typeInto(dialog, QStringLiteral("currentPasswordField"), password);
        typeInto(dialog, QStringLiteral("newPasswordField"), newPassword);
        QLineEdit* confirm = dialog.findChild<TextField*>(QStringLiteral("confirmPasswordField"))->edit();
        QTest::keyClicks(confirm, newPassword);
        QTest::keyClick(confirm, Qt::Key_Return);
    });
    QCOMPARE(*runToEnd(dialog.run()).value, std::optional<bool>(true));

    // A fresh service has no token, so what follows rests on the password alone.
    ApiService later(_baseUrl);
    SignIn old;
    signIn(later, username, password, old);
    QCOMPARE(old.error, QStringLiteral("Invalid username or password"));
    QVERIFY(old.tokens.isEmpty());
    QVERIFY(!later.token());

    SignIn again;
    signIn(later, username, newPassword, again);
    QCOMPARE(again.error, QString());
    QCOMPARE(again.tokens.size(), 1);
    QCOMPARE(later.token(), std::optional<QString>(again.tokens.first()));
}

QTEST_MAIN(TestLoginEndToEnd)
#include "test_login_e2e.moc"
