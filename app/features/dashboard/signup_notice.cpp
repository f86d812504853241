#include "signup_notice.h"

#include "core/shown_text.h"
#include "record_fields.h"

#include <QJsonObject>
#include <QWidget>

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
QString signupLine(const QJsonObject& record)
{
    const QString line = shownName(record_fields::personName(record));
    const QString username = record_fields::shownText(record, QStringLiteral("username"), QString());
    return username.isEmpty() ? line : QStringLiteral("%1 (@%2)").arg(line, shownName(username));
}

} // namespace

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

void SignupNotice::announce(const QJsonArray& signups)
{
    if (!_enabled || signups.isEmpty())
        return;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(signups.size(), kMaxLines); ++i)
        lines << signupLine(signups.at(i).toObject());
    if (signups.size() > kMaxLines)
        lines << QStringLiteral("…");
    const QString summary =
        signups.size() == 1 ? QStringLiteral("New sign-up") : QStringLiteral("%1 new sign-ups").arg(signups.size());
    _system->show(summary, lines, QStringLiteral("Review"));
}
