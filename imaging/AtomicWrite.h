#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` through a temporary file in the same folder that
// replaces the target only once everything is on disk. On any failure the
// target is left as it was, byte for byte, and the temporary file is gone.
// An existing target keeps its permissions. Throws ImagingError.
void write_file_atomically(const QString& path, const QByteArray& bytes);
