#pragma once

#include <QObject>
#include <QTimer>

// A timer on the event loop that should tick every 5 ms; the latest of its ticks
// measures the longest time the loop was kept from its events.
class StallWatchdog : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StallWatchdog)
public:
    explicit StallWatchdog(QObject* parent = nullptr);

    // Starts over: no stall seen yet.
    void restart();
    double longestStallMs() const { return _longest; }

private:
    static constexpr int kTickMs = 5;

    QTimer _timer;
    double _last = 0;
    double _longest = 0;
};
