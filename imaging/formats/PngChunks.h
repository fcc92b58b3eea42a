#pragma once

// Walking the chunk headers of a PNG file.

#include <QByteArray>
#include <QtGlobal>
#include <functional>

class QIODevice;

// One chunk header of a PNG file: where it starts, the length it claims for
// its data and its four-letter type.
struct PngChunk {
    qint64 position = 0;
    qint64 length = 0;
    QByteArray type;
};

// Whether `bytes` start with the PNG signature.
bool is_png(const QByteArray& bytes);

// Length and type come first in every chunk, the CRC last.
inline constexpr qint64 PNG_CHUNK_HEADER = 8;
inline constexpr qint64 PNG_CHUNK_OVERHEAD = 12;

// Walks the chunk headers of the PNG file open in `file`, from the first
// on, calling `visit` for each header that can be read whole (the chunk's
// data need not be there) until it returns false, the IEND chunk has been
// visited or the file ends. Only headers are read; `visit` may move the
// file's position. Returns false, visiting nothing, when `file` is not a
// PNG file.
bool walk_png_chunks(QIODevice& file, const std::function<bool(const PngChunk&)>& visit);
