#include "shots.h"

#include "fixtures/fake_hub.h"
#include "fixtures/typing.h"

#include "dialogs/change_password_dialog.h"
#include "dialogs/social_links_dialog.h"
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

void focus(QWidget& root, const QString& control)
{
    root.findChild<QWidget*>(control)->setFocus(Qt::TabFocusReason);
}

} // namespace

void renderLoginShots(const ShotWriter& write)
{
    // A hub that takes every request and never answers keeps the forms busy.
    FakeHub hub;
    hub.setReply(QStringLiteral("/api/auth/login"), {.neverAnswer = true});
    hub.setReply(QStringLiteral("/api/auth/change-password"), {.neverAnswer = true});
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
        click(screen, QStringLiteral("signInButton"));
        write(QStringLiteral("login_busy"), screen);
    }
    {
        SocialLinksDialog dialog;
        write(QStringLiteral("social_links_dialog"), dialog);
        focus(dialog, QStringLiteral("linkRow_Telegram"));
        write(QStringLiteral("social_links_focus_row"), dialog);
    }
    {
        ChangePasswordDialog dialog(api);
        write(QStringLiteral("change_password_empty"), dialog);
        typeInto(dialog, QStringLiteral("currentPasswordField"), QStringLiteral("old-pass"));
        typeInto(dialog, QStringLiteral("newPasswordField"), QStringLiteral("abc"));
        typeInto(dialog, QStringLiteral("confirmPasswordField"), QStringLiteral("abc"));
        click(dialog, QStringLiteral("changePasswordButton"));
        write(QStringLiteral("change_password_error"), dialog);
        typeInto(dialog, QStringLiteral("newPasswordField"), QStringLiteral("d"));
        typeInto(dialog, QStringLiteral("confirmPasswordField"), QStringLiteral("d"));
        click(dialog, QStringLiteral("changePasswordButton"));
        write(QStringLiteral("change_password_busy"), dialog);
    }
}
