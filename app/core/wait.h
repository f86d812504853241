#pragma once

#include <QTimer>

#include <QCoroTimer>

#include <chrono>

// Waits at least `duration` on the event loop. QCoro::sleepFor uses a coarse timer,
// which may fire up to 5 % early; the console's fixed waits are minimums.
inline QCoro::Task<> waitFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}
