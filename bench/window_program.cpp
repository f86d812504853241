/*
 * Starts a program with its first-frame report switched on and reads its standard output, blocking
 * without an event loop, until the report appears.
 */
#include "window_program.h"

#include "measure.h"

#include <cstdio>

WindowProgram::WindowProgram(const QString& program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Read before start(), so the cost of creating the process is part of the figure.
    _started = measure::nowMs();
    _process.start(program, {});
}

WindowProgram::~WindowProgram()
{
    _process.kill();
    _process.waitForFinished();
}

std::optional<WindowProgram::FirstFrame> WindowProgram::waitForFirstFrame()
{
    while (_process.waitForReadyRead(20000)) {
        while (_process.canReadLine()) {
            long long at = 0;
            long long cpu = 0;
            // Lines that do not yield both numbers are skipped. A report of 5250000000 ns is 5250
            // ms, so with a start at 5000 ms the frame took 250 ms.
            if (std::sscanf(_process.readLine().constData(), "first-frame monotonic_ns=%lld cpu_ns=%lld", &at, &cpu)
                == 2)
                return FirstFrame{double(at) / 1e6 - _started, double(cpu) / 1e6};
        }
    }
    return std::nullopt;
}
