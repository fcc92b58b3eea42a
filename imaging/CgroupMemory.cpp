#include "imaging/CgroupMemory.h"
#include "imaging/SystemFiles.h"

#include <QDir>
#include <QList>
#include <QString>
#include <algorithm>

namespace {

// The files one hierarchy keeps its memory figures in.
struct MemoryFiles {
    const char* limit;
    const char* usage;
    // The inactive file cache of memory.stat, counted over the cgroup and
    // everything below it, as the usage is.
    QByteArray reclaimable;
};

const MemoryFiles V2_FILES{"memory.max", "memory.current", "inactive_file"};
const MemoryFiles V1_FILES{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// cgroup v1 says "no limit" with the largest count of pages the kernel
// keeps, times the page size (9223372036854771712 with 4 KiB pages); no
// machine has a quarter of that.
constexpr std::int64_t NO_LIMIT_FROM = std::int64_t(1) << 62;

// A limit file's bytes; none for v2's "max", v1's huge stand-in or
// anything unreadable.
std::optional<std::int64_t> limit_bytes(const QByteArray& text) {
    const std::optional<std::int64_t> limit = whole_number(text);
    if (!limit || *limit >= NO_LIMIT_FROM) return std::nullopt;
    return limit;
}

// The value of a "key value" line of memory.stat.
std::optional<std::int64_t> stat_field(const QByteArray& stat, const QByteArray& key) {
    for (const QByteArray& line : stat.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2 && parts.at(0) == key) return whole_number(parts.at(1));
    }
    return std::nullopt;
}

// The room one cgroup's folder leaves; none without a limit. An unreadable
// usage counts as nothing used: the limit still bounds the room.
std::optional<std::int64_t> room_in(const QString& folder, const MemoryFiles& files) {
    const QString prefix = folder + QLatin1Char('/');
    const std::optional<std::int64_t> limit = limit_bytes(read_system_file(prefix + QLatin1String(files.limit)));
    if (!limit) return std::nullopt;
    const std::int64_t usage = whole_number(read_system_file(prefix + QLatin1String(files.usage))).value_or(0);
    const std::int64_t reclaimable =
        stat_field(read_system_file(prefix + QStringLiteral("memory.stat")), files.reclaimable).value_or(0);
    const std::int64_t used = std::max<std::int64_t>(0, usage - reclaimable);
    return std::max<std::int64_t>(0, *limit - used);
}

// Where a hierarchy is mounted, and which of its cgroups is the mount's top.
struct Mount {
    QString point;
    QString root;
};

// Spaces and other odd characters in mountinfo's paths come octal-escaped.
QString unescaped(QByteArray field) {
    field.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
    return QString::fromUtf8(field);
}

// The first mount of type `type` whose options include `option` (any when
// empty).
std::optional<Mount> find_mount(const QByteArray& mountinfo, const QByteArray& type, const QByteArray& option) {
    // Each line: id parent major:minor root mount-point options [tags] - type source options.
    for (const QByteArray& line : mountinfo.split('\n')) {
        const qsizetype separator = line.indexOf(" - ");
        if (separator < 0) continue;
        const QList<QByteArray> after = line.mid(separator + 3).split(' ');
        if (after.value(0) != type) continue;
        if (!option.isEmpty() && !after.value(2).split(',').contains(option)) continue;
        const QList<QByteArray> before = line.left(separator).split(' ');
        if (before.size() < 5) continue;
        return Mount{unescaped(before.at(4)), unescaped(before.at(3))};
    }
    return std::nullopt;
}

// The process's cgroup in one hierarchy, from its "id:controllers:path"
// line in /proc/self/cgroup: v2's has id 0 and no controllers, v1 memory's
// names "memory" among its controllers.
std::optional<QString> process_path(const QByteArray& proc_cgroup, bool v2) {
    for (const QByteArray& line : proc_cgroup.split('\n')) {
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0) continue;
        const QByteArray id = line.left(first);
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const bool wanted = v2 ? id == "0" && controllers.isEmpty() : controllers.split(',').contains("memory");
        if (wanted) return QString::fromUtf8(line.mid(second + 1).trimmed());
    }
    return std::nullopt;
}

// `path` below the mount's top, as "/" or "/a/b"; none when the process's
// cgroup lies outside what the mount shows (a path with "..", as a cgroup
// namespace shows a cgroup beyond its own root, or another subtree).
std::optional<QString> path_below(const QString& path, const QString& root) {
    if (!path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    if (root.isEmpty() || root == QLatin1String("/")) return path;
    if (path == root) return QStringLiteral("/");
    if (path.startsWith(root + QLatin1Char('/'))) return path.mid(root.size());
    return std::nullopt;
}

// The least room of the cgroup at `relative` under `mount` and of every
// cgroup above it up to the mount's top.
std::optional<std::int64_t> least_room(const QString& mount, QString relative, const MemoryFiles& files) {
    std::optional<std::int64_t> least;
    for (;;) {
        const std::optional<std::int64_t> room =
            room_in(QDir::cleanPath(mount + QLatin1Char('/') + relative), files);
        if (room) least = least ? std::min(*least, *room) : *room;
        if (relative.isEmpty() || relative == QLatin1String("/")) break;
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        relative = slash <= 0 ? QStringLiteral("/") : relative.left(slash);
    }
    return least;
}

std::optional<std::int64_t> hierarchy_room(const QByteArray& proc_cgroup, const std::optional<Mount>& mount, bool v2) {
    const std::optional<QString> path = process_path(proc_cgroup, v2);
    if (!path || !mount) return std::nullopt;
    const std::optional<QString> relative = path_below(*path, mount->root);
    if (!relative) return std::nullopt;
    return least_room(mount->point, *relative, v2 ? V2_FILES : V1_FILES);
}

}  // namespace

std::optional<std::int64_t> cgroup_room(const QByteArray& proc_cgroup, const QByteArray& mountinfo) {
    const std::optional<std::int64_t> v2 = hierarchy_room(proc_cgroup, find_mount(mountinfo, "cgroup2", {}), true);
    const std::optional<std::int64_t> v1 =
        hierarchy_room(proc_cgroup, find_mount(mountinfo, "cgroup", "memory"), false);
    if (v2 && v1) return std::min(*v2, *v1);
    return v2 ? v2 : v1;
}
