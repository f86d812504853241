#pragma once

#include "debug_console.h"
#include "failure_text.h"

#include <QString>
#include <QTimer>

#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <exception>
#include <vector>

// The few coroutine tools that every asynchronous flow of the console uses.
namespace coro {

// Waits at least `duration` on the event loop without blocking it. QCoro::sleepFor
// uses a coarse timer, which may fire up to 5 % early; the console's fixed waits are
// minimums. (QCoro::waitFor is another thing: it blocks in a nested event loop.)
inline QCoro::Task<> sleepAtLeast(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

namespace detail {
template <typename T>
QCoro::Task<> logEscaped(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
        debug_console::print(QStringLiteral("[APP] %1 raised: %2").arg(what, errorText(std::current_exception())));
    } catch (...) {
        debug_console::print(QStringLiteral("[APP] %1 raised an unknown failure").arg(what));
    }
}
} // namespace detail

// Lets `task` run on by itself: the caller does not wait for it, nor for its value.
// A dropped task would swallow a failure that escapes it; this one writes it to the
// debug console.
template <typename T>
void startDetached(QCoro::Task<T> task, const QString& what)
{
    // The one task that is meant to be dropped: it catches everything itself.
    static_cast<void>(detail::logEscaped(std::move(task), what));
}

// Waits for every task, also when some fail, and gives their values in order; then,
// if any failed, raises the first failure.
template <typename T>
QCoro::Task<std::vector<T>> awaitAll(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<T> values;
    values.reserve(tasks.size());
    std::exception_ptr firstFailure;
    for (QCoro::Task<T>& task : tasks) {
        try {
            T value = co_await std::move(task);
            values.push_back(std::move(value));
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    co_return values;
}

} // namespace coro
