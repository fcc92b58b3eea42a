#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` through a temporary file in the same folder that
// replaces the target only once every byte is on disk (written, synced and
// its size checked). On any failure the target is left as it was, byte for
// byte, the temporary file is gone, and the error names the system's cause:
// "cannot write photo.png: No space left on device". An existing target
// keeps its permissions; a link keeps pointing at the replaced file.
// Throws ImagingError.
void write_file_atomically(const QString& path, const QByteArray& bytes);
