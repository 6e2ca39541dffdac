#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// What both benchmarks measure and how they keep the window's trace lines out
// of their figures.
namespace bench {

// User plus system time of this process so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process so far.
inline double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

inline void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace bench
