#include "fixtures/fake_hub.h"
#include "fixtures/loop_watchdog.h"
#include "fixtures/recording_launcher.h"

#include "core/coro.h"
#include "core/settings.h"
#include "features/login/login_screen.h"
#include "services/api_service.h"
#include "services/http_reply.h"
#include "services/hub_errors.h"
#include "ui/circular_progress.h"
#include "ui/text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kLogin = QStringLiteral("/api/auth/login");

// A sign-in screen against a fake hub, with the callback's calls recorded.
struct Fixture {
    // The order of these members matters. The service is built from the hub's address, and the
    // screen, which refers to the service and whose callback writes to the lists, comes last so
    // that it is destroyed first.
    FakeHub hub;
    ApiService api;
    QStringList tokens; // given to onLoginSuccess
    // Kept per call, because reading the token after the test's wait could not tell whether it was
    // stored before or after the callback.
    QList<std::optional<QString>> storedAtCall; // api.token() when it was called
    std::function<void()> alsoOnCall; // run by the callback after recording
    std::unique_ptr<LoginScreen> screen;

    // An unreachable address still leaves the fake hub running, so a test can ask it and find that
    // no request arrived.
    explicit Fixture(bool hubReachable = true, Timings::ms silenceLimit = Timings{}.hubSilenceLimit)
        : api(hubReachable ? hub.baseUrl() : unreachableBaseUrl(), silenceLimit)
    {
        screen = std::make_unique<LoginScreen>(api, [this](const QString& token) {
            tokens << token;
            storedAtCall << api.token();
            if (alsoOnCall)
                alsoOnCall();
        });
        screen->resize(1280, 900);
        screen->show();
    }

    QLineEdit* username() const { return screen->findChild<TextField*>(QStringLiteral("usernameField"))->edit(); }
    QLineEdit* password() const { return screen->findChild<TextField*>(QStringLiteral("passwordField"))->edit(); }
    QPushButton* signIn() const { return screen->findChild<QPushButton*>(QStringLiteral("signInButton")); }
    QLabel* error() const { return screen->findChild<QLabel*>(QStringLiteral("loginError")); }
    QWidget* progress() const { return screen->findChild<CircularProgress*>(QStringLiteral("signInProgress")); }
    // The label may keep an old text while hidden, so a hidden label counts as no message.
    QString shownError() const { return error()->isVisible() ? error()->text() : QString(); }

    // Goes through key events, as a user would, and adds to whatever the fields already hold.
    void type(const QString& user, const QString& pass)
    {
        QTest::keyClicks(username(), user);
        QTest::keyClicks(password(), pass);
    }
};

// Takes the expected message from the parser itself, so the row does not repeat its wording. A
// body that parses gives an empty text, which signIn() would read as an expected success.
QString parseFailureText(const QByteArray& body)
{
    try {
        http_reply::parseObject(body);
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void signIn_data();
    void signIn();
    void tokenIsStoredBeforeCallbackAndCarriedByNextRequest();
    void longFailureTextIsCut_data();
    void longFailureTextIsCut();
    void busyWhileRequestRunsAndEnterStillSends();
    void silentHubEndsTheSignIn();
    void enterMovesFromUserNameToPassword();
    void replyAfterScreenIsGoneTouchesNothing();
    void hubTextsAreNeverMarkup();
    void creditPanelOpensContactLinks_data();
    void creditPanelOpensContactLinks();
    void columnIsCentredAtMost400WideAndScrolls_data();
    void columnIsCentredAtMost400WideAndScrolls();
};

void TestLoginScreen::cleanup()
{
    // The launcher is registered for the whole process, so it is taken away after every test, also
    // after one that failed half-way.
    link_launcher::registerNative(nullptr);
}

void TestLoginScreen::signIn_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("hubReachable");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("expectedBody"); // empty: nothing may be sent
    QTest::addColumn<QString>("expectedError"); // empty: signed in with token "tok-1"

    const QString enter = QStringLiteral("Enter username and password");
    const QByteArray adminBody = R"({"password":"pw","username":"admin"})";
    QTest::newRow("user name of spaces only") << "   "
                                              << "pw" << true << 200 << QByteArray() << QByteArray() << enter;
    QTest::newRow("empty password") << "admin"
                                    << "" << true << 200 << QByteArray() << QByteArray() << enter;
    QTest::newRow("user name trimmed, password as typed")
        << " \tadmin  "
        << "  pa ss  " << true << 200 << QByteArray(R"({"token":"tok-1"})")
        << QByteArray(R"({"password":"  pa ss  ","username":"admin"})") << QString();
    QTest::newRow("refused with error") << "admin"
                                        << "pw" << true << 401 << QByteArray(R"({"error":"Invalid credentials"})")
                                        << adminBody << "Invalid credentials";
    QTest::newRow("refused without error") << "admin"
                                           << "pw" << true << 403 << QByteArray("{}") << adminBody << "Request failed";
    QTest::newRow("reply without token") << "admin"
                                         << "pw" << true << 200 << QByteArray(R"({"user":{"id":1}})") << adminBody
                                         << R"(The hub's "token" is absent, not a text)";
    QTest::newRow("token not a text") << "admin"
                                      << "pw" << true << 200 << QByteArray(R"({"token":42})") << adminBody
                                      << R"(The hub's "token" is a number, not a text)";
    QTest::newRow("token null") << "admin"
                                << "pw" << true << 200 << QByteArray(R"({"token":null})") << adminBody
                                << R"(The hub's "token" is null, not a text)";
    const QByteArray html = "<html>busy</html>";
    QTest::newRow("reply not JSON") << "admin"
                                    << "pw" << true << 200 << html << adminBody << parseFailureText(html);
    QTest::newRow("hub unreachable") << "admin"
                                     << "pw" << false << 0 << QByteArray() << QByteArray() << "Connection refused";
    // A token goes into every header as it is: only visible ASCII, and not too long.
    const QString invalidToken = QStringLiteral("The hub returned an invalid sign-in token");
    QTest::newRow("token with CR LF") << "admin"
                                      << "pw" << true << 200 << QByteArray(R"({"token":"abc\r\nX-Injected: yes"})")
                                      << adminBody << invalidToken;
    QTest::newRow("token with a control character")
        << "admin"
        << "pw" << true << 200 << QByteArray(R"({"token":"abc\u0000def"})") << adminBody << invalidToken;
    QTest::newRow("token with a space") << "admin"
                                        << "pw" << true << 200 << QByteArray(R"({"token":"abc def"})") << adminBody
                                        << invalidToken;
    QTest::newRow("token longer than 4,096 characters")
        << "admin"
        << "pw" << true << 200 << R"({"token":")" + QByteArray(4097, 'x') + R"("})" << adminBody << invalidToken;
    QTest::newRow("token beyond ASCII") << "admin"
                                        << "pw" << true << 200 << QByteArray(R"({"token":"abc\u00e9"})") << adminBody
                                        << invalidToken;
}

void TestLoginScreen::signIn()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, hubReachable);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, expectedBody);
    QFETCH(QString, expectedError);

    Fixture f(hubReachable);
    f.hub.setReply(kLogin, {status, reply});
    f.type(username, password);
    QTest::mouseClick(f.signIn(), Qt::LeftButton);

    // An empty expectedError stands for success, so a failure row must always name its message.
    if (expectedError.isEmpty()) {
        QTRY_COMPARE(f.tokens, QStringList{QStringLiteral("tok-1")});
        QCOMPARE(f.api.token(), std::optional<QString>(QStringLiteral("tok-1")));
    } else {
        // The message is awaited first; until it shows, the empty token list below would prove
        // nothing.
        QTRY_COMPARE(f.shownError(), expectedError);
        QVERIFY(f.tokens.isEmpty());
        QVERIFY(!f.api.token());
        // The administrator can try again at once, with the fields as they were.
        QTRY_VERIFY(f.signIn()->isEnabled());
        QVERIFY(!f.progress()->isVisible());
        QCOMPARE(f.username()->text(), username);
        QCOMPARE(f.password()->text(), password);
    }

    // Covers both the rows that fail the screen's own check and the unreachable hub. For the
    // others exactly one request must have arrived, so a failure is not retried.
    if (expectedBody.isEmpty()) {
        QCOMPARE(f.hub.requests().size(), 0);
    } else {
        QCOMPARE(f.hub.requests().size(), 1);
        const FakeHub::Request& request = f.hub.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, kLogin);
        // Compared as parsed documents, so the order of the keys and the spacing do not matter.
        QCOMPARE(QJsonDocument::fromJson(request.body), QJsonDocument::fromJson(expectedBody));
        QVERIFY(!request.headers.contains("authorization"));
    }
}

void TestLoginScreen::tokenIsStoredBeforeCallbackAndCarriedByNextRequest()
{
    Fixture f;
    f.hub.setReply(kLogin, {200, R"({"token":"tok-7","user":{"id":1}})"});
    f.hub.setReply(QStringLiteral("/api/admin/users"), {200, R"({"users":[]})"});
    // The callback starts a request at once, as the dashboard that follows does.
    f.alsoOnCall = [&f] {
        // The request is started inside the callback without being awaited, so it carries the
        // token only if that was stored beforehand.
        coro::startDetached(f.api.get(QStringLiteral("/api/admin/users")), QStringLiteral("Users"));
    };
    f.type(QStringLiteral("admin"), QStringLiteral("pw"));
    QTest::mouseClick(f.signIn(), Qt::LeftButton);

    QTRY_COMPARE(f.hub.requestCount(QStringLiteral("/api/admin/users")), 1);
    // One entry holding the token means one call, with the token already in place; an empty
    // optional would mean that the callback came too early.
    QCOMPARE(f.storedAtCall, QList<std::optional<QString>>{QStringLiteral("tok-7")});
    QCOMPARE(f.hub.requests().last().headers.value("authorization"), QByteArray("Bearer tok-7"));
}

void TestLoginScreen::longFailureTextIsCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    const QString words = QStringLiteral("Sign-in refused ");
    // Exactly 300 characters is the longest text shown whole. With 301 the result is 299
    // characters and the ellipsis, so the cut text is again 300 long.
    QTest::newRow("300 characters: whole") << 300 << words.repeated(20).left(300);
    QTest::newRow("301 characters: cut") << 301 << words.repeated(20).left(299) + u'…';
    QTest::newRow("8 MiB: cut") << 8 * 1024 * 1024 << words.repeated(20).left(299) + u'…';
}

void TestLoginScreen::longFailureTextIsCut()
{
    QFETCH(int, length);
    QFETCH(QString, shown);

    // Repeats the 16 characters once more than the division gives, then trims. For 301 that is 18
    // + 1 = 19 repeats, 304 characters, cut to 301.
    const QByteArray text = QByteArray("Sign-in refused ").repeated(length / 16 + 1).left(length);
    Fixture f;
    f.hub.setReply(kLogin, {401, R"({"error":")" + text + R"("})"});
    f.type(QStringLiteral("admin"), QStringLiteral("pw"));
    // A window that is not yet exposed is not painted, and the time to draw the text would be
    // missing from the measurement.
    QVERIFY(QTest::qWaitForWindowExposed(f.screen.get()));
    LoopWatchdog watchdog;
    QTest::mouseClick(f.signIn(), Qt::LeftButton);
    // Generous, because the largest row moves and parses 8 MiB; the watchdog, not this limit,
    // judges how responsive the window stays.
    QTRY_VERIFY_WITH_TIMEOUT(f.signIn()->isEnabled() && f.error()->isVisible(), 30000);
    QCOMPARE(f.shownError(), shown);
    // Drawn, too, without holding the window: reading and parsing 8 MiB takes a
    // moment, laying out 8 MiB of text took seconds.
    QTest::qWait(100);
    QVERIFY2(watchdog.longestStall() < 1000, qPrintable(QString::number(watchdog.longestStall())));
}

void TestLoginScreen::busyWhileRequestRunsAndEnterStillSends()
{
    Fixture f;
    // The 400 ms keep the first request running long enough to inspect the busy state and press
    // Enter again.
    f.hub.setReply(kLogin, {401, R"({"error":"Invalid credentials"})", std::chrono::milliseconds(400)});

    // A failed check shows its message, and typing does not clear it.
    QTest::mouseClick(f.signIn(), Qt::LeftButton);
    QTRY_COMPARE(f.shownError(), QStringLiteral("Enter username and password"));
    f.type(QStringLiteral("admin"), QStringLiteral("wrong"));
    QTest::qWait(20);
    QCOMPARE(f.shownError(), QStringLiteral("Enter username and password"));

    // Busy: the message goes, the button is disabled and shows the indicator.
    QTest::keyClick(f.password(), Qt::Key_Return);
    QTRY_VERIFY(!f.signIn()->isEnabled());
    QVERIFY(f.progress()->isVisible());
    QVERIFY(f.signIn()->text().isEmpty());
    QCOMPARE(f.shownError(), QString());

    // Enter is not blocked while busy; the disabled button sends nothing.
    QTest::keyClick(f.password(), Qt::Key_Return);
    QTest::mouseClick(f.signIn(), Qt::LeftButton);
    // Two requests from two presses of Enter. A click that got through would have made a third,
    // which the last comparison of this test would catch once the replies are in.
    QTRY_COMPARE(f.hub.requestCount(kLogin), 2);

    QTRY_VERIFY(f.signIn()->isEnabled());
    QCOMPARE(f.shownError(), QStringLiteral("Invalid credentials"));
    QVERIFY(!f.progress()->isVisible());
    QCOMPARE(f.signIn()->text(), QStringLiteral("Sign In"));
    QCOMPARE(f.hub.requestCount(kLogin), 2);
}

void TestLoginScreen::enterMovesFromUserNameToPassword()
{
    Fixture f;
    f.hub.setReply(kLogin, {200, R"({"token":"tok-1"})"});
    // Keyboard focus is given only in an active window, so the focus checks below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));

    // The user name has the focus when the screen appears, and when the shell gives
    // the screen the focus.
    QTRY_COMPARE(QApplication::focusWidget(), f.username());
    f.password()->setFocus();
    // Focus given to the screen as a whole has to end in the user name field, even when the
    // password had it before.
    f.screen->setFocus();
    QCOMPARE(QApplication::focusWidget(), f.username());

    QTest::keyClicks(f.username(), QStringLiteral("admin"));
    QTest::keyClick(f.username(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f.password());
    // Enter in the user name field only moves on; the password is still empty and nothing may be
    // sent yet.
    QCOMPARE(f.hub.requests().size(), 0);

    QTest::keyClicks(f.password(), QStringLiteral("pw"));
    QCOMPARE(f.password()->echoMode(), QLineEdit::Password);
    // Key_Enter is the key on the number pad and Key_Return the main one; the other tests use
    // Key_Return, so both are covered.
    QTest::keyClick(f.password(), Qt::Key_Enter);
    QTRY_COMPARE(f.tokens, QStringList{QStringLiteral("tok-1")});
}

void TestLoginScreen::silentHubEndsTheSignIn()
{
    using namespace std::chrono_literals;
    // The limit is cut to 300 ms for the test, yet the message still speaks of 30 seconds: its
    // wording is fixed and not worked out from the limit.
    Fixture f(true, 300ms);
    f.hub.setReply(kLogin, {.neverAnswer = true});
    f.type(QStringLiteral("admin"), QStringLiteral("pw"));
    QTest::mouseClick(f.signIn(), Qt::LeftButton);
    QTRY_VERIFY(f.progress()->isVisible());
    QTRY_COMPARE(f.shownError(), QStringLiteral("The hub did not answer within 30 seconds"));
    QVERIFY(!f.progress()->isVisible());
    QVERIFY(f.signIn()->isEnabled());
    QVERIFY(f.tokens.isEmpty());
    // Running into the limit ends the attempt; it does not send the request again.
    QCOMPARE(f.hub.requestCount(kLogin), 1);
}

void TestLoginScreen::replyAfterScreenIsGoneTouchesNothing()
{
    Fixture f;
    f.hub.setReply(kLogin, {200, R"({"token":"tok-1"})"});
    f.hub.hold(kLogin);
    QSignalSpy sent(&f.hub, &FakeHub::replySent);
    f.type(QStringLiteral("admin"), QStringLiteral("pw"));
    QTest::mouseClick(f.signIn(), Qt::LeftButton);
    // The request must have reached the hub before the screen goes, or the test would cover a
    // sign-in that never started.
    QTRY_COMPARE(f.hub.held().size(), 1);
    f.screen.reset();

    // The reply goes out only now; replySent comes once the client has read it and closed.
    f.hub.release();
    QTRY_COMPARE(sent.count(), 1);
    QVERIFY(f.tokens.isEmpty());
    // The service outlives the screen and could still have taken the token, so it is checked
    // separately from the callback.
    QVERIFY(!f.api.token());
}

void TestLoginScreen::hubTextsAreNeverMarkup()
{
    Fixture f;
    const QString markup = QStringLiteral("<img src=\"x\"><b>Mallory</b>");
    // Built through QJsonDocument because the markup contains quotes, which have to be escaped in
    // the JSON.
    f.hub.setReply(kLogin, {401, QJsonDocument(QJsonObject{{QStringLiteral("error"), markup}}).toJson()});
    f.type(QStringLiteral("admin"), QStringLiteral("pw"));
    QTest::mouseClick(f.signIn(), Qt::LeftButton);
    QTRY_COMPARE(f.shownError(), markup);
    // Every label of the screen, also those showing settings, draws its text as characters.
    const QList<QLabel*> labels = f.screen->findChildren<QLabel*>();
    // A QLabel left at its default guesses whether its text is rich text, so each label has to be
    // set to plain text explicitly. The object name in the failure message tells which one was
    // not.
    for (const QLabel* label : labels)
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + u' ' + label->text()));
}

void TestLoginScreen::creditPanelOpensContactLinks_data()
{
    QTest::addColumn<QString>("objectName");
    // The name under which the link is looked up in the settings, not necessarily a text on the
    // screen.
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("systemCanOpen");

    QTest::newRow("e-mail line") << "developerEmailLink"
                                 << "Email" << true;
    QTest::newRow("portfolio") << "socialIcon_Portfolio"
                               << "Portfolio" << true;
    QTest::newRow("whatsapp") << "socialIcon_WhatsAppChannel"
                              << "WhatsApp Channel" << true;
    QTest::newRow("telegram") << "socialIcon_Telegram"
                              << "Telegram" << true;
    QTest::newRow("tiktok") << "socialIcon_TikTok"
                            << "TikTok" << true;
    QTest::newRow("no handler") << "socialIcon_TikTok"
                                << "TikTok" << false;
}

void TestLoginScreen::creditPanelOpensContactLinks()
{
    QFETCH(QString, objectName);
    QFETCH(QString, label);
    QFETCH(bool, systemCanOpen);
    // Shared between the registry and the test, which reads the recorded calls afterwards. The
    // answer in canOpen is set before the click needs it.
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->canOpen = systemCanOpen;
    link_launcher::registerNative(launcher);

    Fixture f;
    auto* link = f.screen->findChild<QAbstractButton*>(objectName);
    QVERIFY(link);
    QTest::mouseClick(link, Qt::LeftButton);

    // Read from the settings in force, so the row holds no address and stays right when the
    // settings change.
    const QUrl target(Settings::current().link(label).target);
    // Without this an unusable target in the settings could be compared with itself and pass.
    QVERIFY(target.isValid() && !target.scheme().isEmpty());
    QTRY_COMPARE(launcher->asked, QList<QUrl>{target});
    // The launcher is asked in both cases, but a system that cannot open the address must not be
    // told to.
    QCOMPARE(launcher->launched, systemCanOpen ? QList<QUrl>{target} : QList<QUrl>{});
    // Nothing is shown either way.
    QCOMPARE(f.shownError(), QString());
}

void TestLoginScreen::columnIsCentredAtMost400WideAndScrolls_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("wide") << QSize(1280, 900) << 400;
    // The smallest window for the full width: 400 plus a margin of 32 on each side. At 360 the
    // margins leave 360 - 64 = 296.
    QTest::newRow("just wide enough") << QSize(464, 900) << 400;
    QTest::newRow("narrow: 32 from each edge") << QSize(360, 900) << 296;
}

void TestLoginScreen::columnIsCentredAtMost400WideAndScrolls()
{
    QFETCH(QSize, window);
    QFETCH(int, columnWidth);
    Fixture f;
    f.screen->resize(window);
    auto* column = f.screen->findChild<QWidget*>(QStringLiteral("loginColumn"));
    QTRY_COMPARE(column->width(), columnWidth);
    // The column lies inside a scroll area, so its position is converted to the screen's
    // coordinates before it is compared.
    const QRect onScreen(column->mapTo(f.screen.get(), QPoint(0, 0)), column->size());
    // One pixel of tolerance, because a centre in whole pixels is rounded when a width is even.
    QVERIFY2(qAbs(onScreen.center().x() - f.screen->rect().center().x()) <= 1, "the column is centred");
    QVERIFY(onScreen.left() >= 32);

    // Too low a window scrolls the column instead of squeezing it.
    auto* scroll = f.screen->findChild<QScrollArea*>(QStringLiteral("loginScroll"));
    // At a height of 900 the column fits and there is nothing to scroll. Checked first, so that
    // the range found at 400 is due to the lower window.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    f.screen->resize(window.width(), 400);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The button keeps its full height in the low window, which shows that the column was not
    // squeezed to fit.
    QVERIFY(f.signIn()->height() == 48);
}

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
