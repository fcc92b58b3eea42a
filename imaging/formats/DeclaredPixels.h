#pragma once

// Private to imaging/: whether a file read by one of Qt's readers can hold
// the picture its header declares.
//
// Qt's readers trust the size in the header and read, or pad, as many
// pixels as it names: a 42-byte file declaring a 3072 × 20586 TGA kept the
// decoder busy for seconds and took a gigabyte to show nothing. Every pixel
// of the formats these readers take uncompressed needs a least number of
// bytes in the file, so a file too short for its header is refused before
// Qt decodes anything.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;

// The fewest bytes a file of Qt's `format` ("tga", "ppm", "xpm" ...) must
// hold for `size` pixels to come from it, headers included: raw data is all
// there, text formats have at least a character per sample. Nothing for the
// formats this does not know: their readers check their data themselves
// (WBMP) or compress it (MNG).
std::optional<qint64> least_file_bytes(QIODevice& file, const QByteArray& format, QSize size);

// Refuses the file at `path` when it is shorter than that. Throws
// ImagingError.
void check_declared_pixels(const QString& path, const QByteArray& format, QSize size);
