#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The kernel's text files under /proc and /sys, as the memory readings take
// them.

// The whole file; empty when it cannot be read. Such files report a size of
// 0 or 4096 whatever they hold, so it is read to its end, not to its size.
QByteArray read_system_file(const QString& path);

// A non-negative decimal count, spaces around it allowed; none for anything
// else.
std::optional<std::int64_t> whole_number(const QByteArray& text);
