#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// Readings shared by the benchmarks.
namespace measure {

// The system's monotonic clock (CLOCK_MONOTONIC), in milliseconds; the same for every process.
double nowMs();

double median(std::vector<double> values);
double maximum(const std::vector<double>& values);
// The smallest value that `percent` % of the values do not exceed (nearest rank).
double percentile(std::vector<double> values, double percent);

// Resident memory (VmRSS) of a process, this one by default, in KiB; -1 when unknown.
qint64 residentKiB(qint64 pid = 0);

// Runs the event loop until `done` holds, checking it every few milliseconds, without
// sleeping; false when the time ran out first.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace measure
