#pragma once

// What the benchmarks read of their own process: processor time and the
// kernel's memory figures.

#include "imaging/AvailableMemory.h"
#include "imaging/SystemFiles.h"

#include <sys/resource.h>

namespace bench {

// Processor time of every thread of the process so far, in seconds.
inline double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A memory figure of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when
// it cannot be read.
inline long long process_status_bytes(const QByteArray& key) {
    return kilobyte_field(read_system_file(QStringLiteral("/proc/self/status")), key).value_or(0);
}

}  // namespace bench
