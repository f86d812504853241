#include "signup_notice.h"

#include "record_fields.h"
#include "ui/icons.h"

#include <QJsonObject>
#include <QSet>
#include <QWidget>

namespace {

// The sign-ups one notice counts at most, the newest; the hub keeps as many waiting.
constexpr qsizetype kMaxNamed = 1000;

} // namespace

std::unique_ptr<DesktopNotice> SignupNotice::systemNotice()
{
    return DesktopNotice::system(icons::appImage(64));
}

SignupNotice::SignupNotice(QWidget* dashboard, std::function<bool()> inView, bool enabled,
                           std::unique_ptr<DesktopNotice> system, std::chrono::milliseconds interval)
    : QObject(dashboard), _dashboard(dashboard), _inView(std::move(inView)), _enabled(enabled),
      _system(std::move(system))
{
    _next.setSingleShot(true);
    _next.setTimerType(Qt::PreciseTimer);
    _next.setInterval(interval);
    connect(&_next, &QTimer::timeout, this, &SignupNotice::showNamed);
    connect(_system.get(), &DesktopNotice::closed, this, &SignupNotice::forget);
    connect(_system.get(), &DesktopNotice::activated, this, [this] {
        const QJsonArray ids = _shownIds;
        forget();
        emit reviewRequested(ids);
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
    for (const QJsonValue& signup : signups)
        _named.append(signup);
    // The next notice is due when the interval since the last has passed.
    if (!_next.isActive())
        showNamed();
}

void SignupNotice::showNamed()
{
    if (_inView()) {
        forget();
        return;
    }
    if (_named.isEmpty())
        return;
    if (_sinceShown.isValid() && _sinceShown.elapsed() < _next.interval()) {
        _next.start(int(_next.interval() - _sinceShown.elapsed()));
        return;
    }
    // An id seen twice (gone and back) is named once, and only so many are kept.
    QJsonArray named, ids;
    QSet<QJsonValue> seen;
    for (qsizetype i = _named.size() - 1; i >= 0 && named.size() < kMaxNamed; --i) {
        const QJsonValue signup = _named.at(i);
        const QJsonValue id = signup.toObject().value(QLatin1String("id"));
        if (!seen.contains(id)) {
            seen.insert(id);
            named.prepend(signup);
            ids.prepend(id);
        }
    }
    _named = named;
    _shownIds = ids;
    _sinceShown.start();
    const QString summary =
        named.size() == 1 ? QStringLiteral("New sign-up") : QStringLiteral("%1 new sign-ups").arg(named.size());
    _system->show(summary, record_fields::personLines(named), QStringLiteral("Review"));
}

void SignupNotice::forget()
{
    _named = QJsonArray();
    _next.stop();
}
