/*
 * Works out how much more memory the process can take by reading three bounds and keeping the
 * smallest. read_memory_readings gathers the raw figures: the system's MemAvailable, the process's
 * VmSize and soft RLIMIT_AS, and the cgroup room. available_memory then combines them without
 * reading anything itself, so it can be given hand-made readings. Each bound may be absent, and
 * only the ones present are compared.
 */
#include "imaging/AvailableMemory.h"

#include "imaging/CgroupMemory.h"
#include "imaging/SystemFiles.h"

#include <QList>
#include <algorithm>
#include <sys/resource.h>

// Only the first line with the key counts. If whole_number rejects its first word, the result is
// none rather than a search of later lines. For example, "MemAvailable:   2048 kB" gives 2097152.
std::optional<std::int64_t> kilobyte_field(const QByteArray& text, const QByteArray& key) {
    const QByteArray wanted = key + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(wanted)) continue;
        const QList<QByteArray> parts = line.mid(wanted.size()).simplified().split(' ');
        const std::optional<std::int64_t> kilobytes = whole_number(parts.value(0));
        if (!kilobytes) return std::nullopt;
        // Both files give "kB", which the kernel means as 1024 bytes.
        return *kilobytes * 1024;
    }
    return std::nullopt;
}

MemoryReadings read_memory_readings(const MemorySourceFiles& files) {
    MemoryReadings readings;
    readings.system_available = kilobyte_field(read_system_file(files.meminfo), "MemAvailable");
    // A missing VmSize counts as nothing mapped, so a known limit still bounds the room by itself.
    readings.address_space_used = kilobyte_field(read_system_file(files.process_status), "VmSize").value_or(0);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // rlim_t is unsigned, so the value is clamped to INT64_MAX first; a larger limit would
        // otherwise wrap negative in the cast.
        readings.address_space_limit = std::int64_t(std::min<rlim_t>(limit.rlim_cur, rlim_t(INT64_MAX)));
    }
    readings.cgroup_room = cgroup_room(read_system_file(files.process_cgroup), read_system_file(files.mountinfo));
    return readings;
}

std::int64_t available_memory(const MemoryReadings& readings) {
    std::optional<std::int64_t> least;
    // Keeps the smallest room offered so far; the first room offered becomes the starting value.
    const auto consider = [&](std::int64_t room) { least = least ? std::min(*least, room) : room; };
    if (readings.system_available) consider(*readings.system_available);
    // For example, a 4 GiB limit with 3 GiB already mapped leaves 1 GiB. This goes negative when
    // more is mapped than the limit allows.
    if (readings.address_space_limit) consider(*readings.address_space_limit - readings.address_space_used);
    if (readings.cgroup_room) consider(*readings.cgroup_room);
    if (!least) return UNKNOWN_MEMORY;
    // A negative room, as from an overrun address-space limit, is reported as 0.
    return std::max<std::int64_t>(0, *least);
}

std::int64_t available_memory_now() { return available_memory(read_memory_readings()); }
