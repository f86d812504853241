/*
 * Measures event loop stalls as the largest excess of the gap between two timer ticks over the
 * interval.
 */
#include "stall_watchdog.h"

#include "measure.h"

#include <algorithm>

StallWatchdog::StallWatchdog(QObject* parent) : QObject(parent)
{
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kTickMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        const double now = measure::nowMs();
        // A gap of 25 ms counts as a 20 ms stall; an early tick gives a negative value, which max
        // drops.
        _longest = std::max(_longest, now - _last - kTickMs);
        _last = now;
    });
}

void StallWatchdog::restart()
{
    _longest = 0;
    _last = measure::nowMs();
    _timer.start();
}
