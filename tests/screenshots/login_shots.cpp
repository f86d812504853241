/*
 * Photographs the sign-in screen as a user meets it: empty, with the keyboard focus on two
 * controls, after a failed check, and busy. One screen goes through all the looks in turn, so
 * their order matters: the error comes from pressing the button with empty fields, before anything
 * is typed.
 */
#include "shots.h"

#include "fixtures/fake_hub.h"
#include "fixtures/typing.h"

#include "features/login/login_screen.h"
#include "services/api_service.h"

#include <QPushButton>
#include <QTest>

namespace {

void click(QWidget& root, const QString& button)
{
    QTest::mouseClick(root.findChild<QPushButton*>(button), Qt::LeftButton);
    QTest::qWait(20);
}

// The Tab reason makes the focus count as coming from the keyboard, which a style may mark
// differently from a click.
void focus(QWidget& root, const QString& control)
{
    root.findChild<QWidget*>(control)->setFocus(Qt::TabFocusReason);
}

} // namespace

void renderLoginShots(const ShotWriter& write)
{
    // A hub that takes the sign-in and never answers keeps the form busy.
    FakeHub hub;
    hub.setReply(QStringLiteral("/api/auth/login"), {.neverAnswer = true});
    ApiService api(hub.baseUrl());

    {
        LoginScreen screen(api, [](const QString&) {});
        write(QStringLiteral("login_empty"), screen);
        // The keyboard focus on a button and on a contact link.
        focus(screen, QStringLiteral("signInButton"));
        write(QStringLiteral("login_focus_sign_in"), screen);
        focus(screen, QStringLiteral("socialIcon_WhatsAppChannel"));
        write(QStringLiteral("login_focus_link"), screen);
        click(screen, QStringLiteral("signInButton"));
        write(QStringLiteral("login_error"), screen);
        typeInto(screen, QStringLiteral("usernameField"), QStringLiteral("admin"));
        typeInto(screen, QStringLiteral("passwordField"), QStringLiteral("secret"));
        // Sent this time, as both fields are filled.
        click(screen, QStringLiteral("signInButton"));
        write(QStringLiteral("login_busy"), screen);
    }
}
