#include "signup_notice.h"

#include "core/shown_text.h"
#include "record_fields.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include "tray_notice.h"
#else
#include "platform/freedesktop_notice.h"
#endif

namespace {

// Sign-ups named in the body; more are told by an ellipsis line.
constexpr qsizetype kMaxLines = 5;
// A name or a user name of the hub's, cut to this many characters.
constexpr qsizetype kMaxNameLength = 64;

QString shownName(const QString& text)
{
    return cutText(oneLine(text), kMaxNameLength);
}

// "Lena Fischer (@lena)", or the name alone without a user name.
QString signupLine(const hub_rows::Signup& signup)
{
    const QString line = shownName(record_fields::personName(signup.displayName, signup.username));
    const QString username = signup.username.value_or(QString());
    return username.isEmpty() ? line : QStringLiteral("%1 (@%2)").arg(line, shownName(username));
}

} // namespace

std::unique_ptr<DesktopNotice> SignupNotice::systemNotice()
{
#ifdef Q_OS_WIN
    return std::make_unique<TrayNotice>();
#else
    return std::make_unique<FreedesktopNotice>(QDBusConnection::sessionBus());
#endif
}

SignupNotice::SignupNotice(QWidget* dashboard, bool enabled, std::unique_ptr<DesktopNotice> system)
    : QObject(dashboard), _dashboard(dashboard), _enabled(enabled), _system(std::move(system))
{
    connect(_system.get(), &DesktopNotice::activated, this, [this] {
        emit reviewRequested();
        QWidget* window = _dashboard->window();
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    });
}

void SignupNotice::announce(const std::vector<hub_rows::Signup>& signups)
{
    if (!_enabled || signups.empty())
        return;
    const auto count = qsizetype(signups.size());
    QStringList lines;
    for (qsizetype i = 0; i < std::min(count, kMaxLines); ++i)
        lines << signupLine(signups[size_t(i)]);
    if (count > kMaxLines)
        lines << QStringLiteral("…");
    const QString summary = count == 1 ? QStringLiteral("New sign-up") : QStringLiteral("%1 new sign-ups").arg(count);
    _system->show(summary, lines, QStringLiteral("Review"));
}
