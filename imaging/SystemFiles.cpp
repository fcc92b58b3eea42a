/*
 * Reads kernel text files whole and parses a non-negative decimal count from their text.
 */
#include "imaging/SystemFiles.h"

#include <QFile>

QByteArray read_system_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

std::optional<std::int64_t> whole_number(const QByteArray& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    // A negative count is refused like unparsable text.
    if (!ok || value < 0) return std::nullopt;
    return std::int64_t(value);
}
