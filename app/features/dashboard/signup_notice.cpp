/*
 * Gathers new sign-ups and shows them in one desktop notice, spaced by a single-shot timer.
 * announce adds to the gathered list and, unless the timer is already running, goes to showNamed,
 * which drops the list, starts the timer or shows the notice. Closing or activating the notice
 * empties the list through forget.
 */
#include "signup_notice.h"

#include "record_fields.h"
#include "ui/icons.h"

#include <QSet>
#include <QWidget>

#include <algorithm>

namespace {

// The sign-ups one notice counts at most, the newest; the hub keeps as many waiting.
constexpr qsizetype kMaxNamed = 1000;

} // namespace

std::unique_ptr<DesktopNotice> SignupNotice::systemNotice()
{
    return DesktopNotice::system(icons::appImage());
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
        // Copied before the signal goes out, as a slot that leads to another notice would replace
        // _shownIds while the ids are in use.
        const QVariantList ids = _shownIds;
        forget();
        emit reviewRequested(ids);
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
    _named.insert(_named.end(), signups.cbegin(), signups.cend());
    // The next notice is due when the interval since the last has passed.
    if (!_next.isActive())
        showNamed();
}

void SignupNotice::showNamed()
{
    // Asked again when the timer fires, so sign-ups that waited are dropped if they have come into
    // view meanwhile.
    if (_inView()) {
        forget();
        return;
    }
    if (_named.empty())
        return;
    // Only the rest of the interval is waited: with 10000 ms and a notice shown 4000 ms ago, the
    // timer runs for 6000 ms. Before the first notice the clock is not valid and nothing waits.
    if (_sinceShown.isValid() && _sinceShown.elapsed() < _next.interval()) {
        _next.start(int(_next.interval() - _sinceShown.elapsed()));
        return;
    }
    // An id seen twice (gone and back) is named once, and only so many are kept.
    std::vector<hub_rows::Signup> named;
    QVariantList ids;
    QSet<QString> seen;
    // Walking from the newest back makes the limit drop the oldest and keeps the latest entry of a
    // repeated id. Prepending the ids, and reversing the sign-ups below, puts both in the same
    // order, oldest first.
    for (auto signup = _named.crbegin(); signup != _named.crend() && qsizetype(named.size()) < kMaxNamed; ++signup) {
        const hub_rows::Shown& id = signup->id.key;
        if (!seen.contains(id.value_or(QString()))) {
            seen.insert(id.value_or(QString()));
            named.push_back(*signup);
            ids.prepend(id ? QVariant(*id) : QVariant());
        }
    }
    std::reverse(named.begin(), named.end());
    // The list stays filled after the notice is shown, so that the next one names these sign-ups
    // too until forget empties it.
    _named = std::move(named);
    _shownIds = ids;
    _sinceShown.start();
    const QString summary =
        _named.size() == 1 ? QStringLiteral("New sign-up") : QStringLiteral("%1 new sign-ups").arg(_named.size());
    _system->show(summary, record_fields::personLines(_named), QStringLiteral("Review"));
}

void SignupNotice::forget()
{
    _named.clear();
    _next.stop();
}
