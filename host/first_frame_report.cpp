/*
 * Prints one line of clock readings once a window's first frame is out. watchIfAsked hangs a
 * filter object on the native window; the filter lets the first real expose run in full, reads the
 * clocks and then deletes itself, so later exposes pass it by.
 */
#include "first_frame_report.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <time.h>
#else
#include <chrono>
#endif

namespace {

void printReport()
{
#ifdef Q_OS_UNIX
    const auto nanoseconds = [](clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    };
    std::printf("first-frame monotonic_ns=%lld cpu_ns=%lld\n", nanoseconds(CLOCK_MONOTONIC),
                nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
#else
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-frame monotonic_ns=%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
#endif
    std::fflush(stdout);
}

} // namespace

void FirstFrameReport::watchIfAsked(QWidget& window)
{
    if (qEnvironmentVariableIntValue("VELMORA_REPORT_FIRST_FRAME") != 1 || !window.windowHandle())
        return;
    // The native window is the parent, so it deletes the watcher if no expose ever comes.
    new FirstFrameReport(window.windowHandle());
}

FirstFrameReport::FirstFrameReport(QWindow* window) : QObject(window)
{
    window->installEventFilter(this);
}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose || !static_cast<QWindow*>(watched)->isExposed())
        return false;
    // The window paints and flushes while it handles its first expose: let it do so
    // now, then read the clocks.
    watched->removeEventFilter(this);
    // With the filter off, this nested send reaches the window instead of coming back here;
    // returning true below keeps the window from handling the same expose twice.
    QCoreApplication::sendEvent(watched, event);
    printReport();
    deleteLater();
    return true;
}
