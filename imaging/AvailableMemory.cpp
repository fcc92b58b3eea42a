#include "imaging/AvailableMemory.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <algorithm>
#include <sys/resource.h>

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    // Files under /proc and /sys report a size of 0 or 4096 whatever they
    // hold; readAll() reads to the end either way.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

std::optional<std::int64_t> whole_number(const QByteArray& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    return std::int64_t(value);
}

// memory.max less memory.current of `directory` and every cgroup above it
// up to `root`: a parent's limit binds its children too.
std::optional<std::int64_t> least_cgroup_room(const QString& root, const QString& path) {
    std::optional<std::int64_t> least;
    QString relative = QDir::cleanPath(path);
    for (;;) {
        const QString directory = QDir::cleanPath(root + QLatin1Char('/') + relative);
        const std::optional<std::int64_t> limit = cgroup_bytes(read_all(directory + QStringLiteral("/memory.max")));
        if (limit) {
            const std::int64_t used = cgroup_bytes(read_all(directory + QStringLiteral("/memory.current"))).value_or(0);
            const std::int64_t room = std::max<std::int64_t>(0, *limit - used);
            least = least ? std::min(*least, room) : room;
        }
        if (relative.isEmpty() || relative == QLatin1String("/")) break;
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        relative = slash <= 0 ? QStringLiteral("/") : relative.left(slash);
    }
    return least;
}

}  // namespace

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

std::optional<std::int64_t> cgroup_bytes(const QByteArray& text) { return whole_number(text); }

std::optional<QString> cgroup_v2_path(const QByteArray& proc_cgroup) {
    for (const QByteArray& line : proc_cgroup.split('\n')) {
        if (line.startsWith("0::")) return QString::fromUtf8(line.mid(3).trimmed());
    }
    return std::nullopt;
}

std::optional<QString> cgroup_v2_mount(const QByteArray& mountinfo) {
    // Each line: id parent major:minor root mount-point options [tags] - type source options.
    for (const QByteArray& line : mountinfo.split('\n')) {
        const qsizetype separator = line.indexOf(" - ");
        if (separator < 0) continue;
        const QList<QByteArray> after = line.mid(separator + 3).split(' ');
        if (after.value(0) != "cgroup2") continue;
        const QList<QByteArray> before = line.left(separator).split(' ');
        if (before.size() < 5) continue;
        // Spaces and other odd characters in the mount point come octal-escaped.
        QByteArray point = before.at(4);
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        return QString::fromUtf8(point);
    }
    return std::nullopt;
}

MemoryReadings read_memory_readings(const MemorySourceFiles& files) {
    MemoryReadings readings;
    readings.system_available = kilobyte_field(read_all(files.meminfo), "MemAvailable");
    readings.address_space_used = kilobyte_field(read_all(files.process_status), "VmSize").value_or(0);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        readings.address_space_limit = std::int64_t(std::min<rlim_t>(limit.rlim_cur, rlim_t(INT64_MAX)));
    }
    const std::optional<QString> path = cgroup_v2_path(read_all(files.process_cgroup));
    const std::optional<QString> mount = cgroup_v2_mount(read_all(files.mountinfo));
    if (path && mount) readings.cgroup_room = least_cgroup_room(*mount, *path);
    return readings;
}

std::int64_t available_memory(const MemoryReadings& readings) {
    std::optional<std::int64_t> least;
    const auto consider = [&](std::int64_t room) { least = least ? std::min(*least, room) : room; };
    if (readings.system_available) consider(*readings.system_available);
    if (readings.address_space_limit) consider(*readings.address_space_limit - readings.address_space_used);
    if (readings.cgroup_room) consider(*readings.cgroup_room);
    if (!least) return UNKNOWN_MEMORY;
    return std::max<std::int64_t>(0, *least);
}

std::int64_t available_memory_now() { return available_memory(read_memory_readings()); }
