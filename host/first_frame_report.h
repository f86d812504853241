#pragma once

#include <QObject>

class QWidget;
class QWindow;

// A start-up diagnostic, on when the environment has VELMORA_REPORT_FIRST_FRAME=1: once
// the window's first frame has been painted and handed to the window system, one line
// goes to the standard output,
//   first-frame monotonic_ns=N cpu_ns=N
// with the system's monotonic clock (CLOCK_MONOTONIC on Linux, the same for every
// process, so a launcher that reads it before starting the program gets the time from
// start to first frame) and the CPU time the process has used so far (Unix only).
class FirstFrameReport : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstFrameReport)
public:
    // Watches the window when the variable asks for it; the native window must exist.
    static void watchIfAsked(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstFrameReport(QWindow* window);
};
