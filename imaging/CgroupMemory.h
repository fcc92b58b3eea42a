#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// The memory a control group (a container, a systemd slice) still lets the
// process take: for the process's cgroup and every one above it that the
// process can see, its limit less what is charged to it, and the least of
// these, since a parent's limit binds its children too.
//
// What is charged includes the page cache of files the group has read. The
// kernel reclaims the inactive part of that cache before it refuses memory,
// so it counts as room, as in the kernel's own estimate of available memory.
//
// Both hierarchies are read, and the nearer limit counts: cgroup v2
// (memory.max, memory.current and inactive_file of memory.stat) and the
// memory controller of cgroup v1 (memory.limit_in_bytes,
// memory.usage_in_bytes and total_inactive_file of memory.stat). A system
// has either or both mounted; a hierarchy without memory files adds nothing.
//
// `proc_cgroup` is the text of /proc/self/cgroup and `mountinfo` that of
// /proc/self/mountinfo, whose mount points say where the files are read.
// Missing or unreadable files give no limit rather than a refusal: absent
// when no cgroup has a limit.
std::optional<std::int64_t> cgroup_room(const QByteArray& proc_cgroup, const QByteArray& mountinfo);
