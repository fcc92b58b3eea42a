#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// How much more memory the process can take before the system says no.
// Three things can stop it, and the nearest one counts: the system running
// out of memory, the process's address-space limit, and the memory limit of
// the control group it runs in (a container, a systemd slice). Each changes
// while the program runs, so the figure is read afresh every time.

// What the system reports, each part absent when the system does not say.
struct MemoryReadings {
    // MemAvailable of /proc/meminfo.
    std::optional<std::int64_t> system_available;
    // The soft RLIMIT_AS; absent when unlimited.
    std::optional<std::int64_t> address_space_limit;
    // What the process has mapped already (VmSize of /proc/self/status).
    std::int64_t address_space_used = 0;
    // The least room the process's control groups leave (CgroupMemory.h);
    // absent when none of them has a limit.
    std::optional<std::int64_t> cgroup_room;
};

// What available_memory() gives when the system says nothing at all (no
// /proc): no limit the program could keep to.
inline constexpr std::int64_t UNKNOWN_MEMORY = INT64_MAX;

// The least of the three, never negative; UNKNOWN_MEMORY without any
// reading.
std::int64_t available_memory(const MemoryReadings& readings);

// Where the readings come from; tests point these at files of their own.
struct MemorySourceFiles {
    QString meminfo = QStringLiteral("/proc/meminfo");
    QString process_status = QStringLiteral("/proc/self/status");
    QString process_cgroup = QStringLiteral("/proc/self/cgroup");
    QString mountinfo = QStringLiteral("/proc/self/mountinfo");
};

// Reads the files and the process's address-space limit.
MemoryReadings read_memory_readings(const MemorySourceFiles& files = {});

// available_memory(read_memory_readings()).
std::int64_t available_memory_now();

// A "Key:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::int64_t> kilobyte_field(const QByteArray& text, const QByteArray& key);
