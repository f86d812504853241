#pragma once

#include <QProcess>
#include <QString>

#include <optional>

// A window program started with its first-frame report on (VELMORA_REPORT_FIRST_FRAME=1),
// ended when this object goes.
class WindowProgram {
public:
    struct FirstFrame {
        // From just before the start to the frame; CPU time the program had used by then.
        double ms;
        double cpuMs;
    };

    explicit WindowProgram(const QString& program);
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Waits for the report; none when the program gave none within 20 s.
    std::optional<FirstFrame> waitForFirstFrame();
    qint64 pid() const { return _process.processId(); }

private:
    QProcess _process;
    double _started;
};
