#pragma once

#include <QtGlobal>

#include <vector>

// Readings shared by the benchmarks.
namespace measure {

// The system's monotonic clock (CLOCK_MONOTONIC), in milliseconds; the same for every process.
double nowMs();

double median(std::vector<double> values);
double maximum(const std::vector<double>& values);

// Resident memory (VmRSS) of a process, this one by default, in KiB; -1 when unknown.
qint64 residentKiB(qint64 pid = 0);

} // namespace measure
