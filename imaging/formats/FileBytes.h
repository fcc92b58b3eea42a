#pragma once

#include <QByteArray>
#include <QIODevice>
#include <optional>

// Exactly `count` bytes of `file` from `offset`, or nothing when the file
// ends first or the offset lies outside it. For readers of file headers that
// must never trust the sizes a file declares.
inline std::optional<QByteArray> read_exactly(QIODevice& file, qint64 offset, qint64 count) {
    if (offset < 0 || count < 0 || offset > file.size() || count > file.size() - offset) return std::nullopt;
    if (!file.seek(offset)) return std::nullopt;
    QByteArray bytes = file.read(count);
    if (bytes.size() != count) return std::nullopt;
    return bytes;
}
