/*
 * Checks the PNG signature, then steps from chunk header to chunk header by each header's claimed
 * length, handing each to a visitor without reading chunk data.
 */
#include "imaging/formats/PngChunks.h"

#include <QIODevice>
#include <QtEndian>

namespace {

const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

}  // namespace

bool is_png(const QByteArray& bytes) { return bytes.startsWith(PNG_SIGNATURE); }

bool walk_png_chunks(QIODevice& file, const std::function<bool(const PngChunk&)>& visit) {
    if (!file.seek(0) || !is_png(file.read(PNG_SIGNATURE.size()))) return false;
    const qint64 size = file.size();
    qint64 position = PNG_SIGNATURE.size();
    while (position + PNG_CHUNK_HEADER <= size) {
        if (!file.seek(position)) break;
        const QByteArray header = file.read(PNG_CHUNK_HEADER);
        if (header.size() < PNG_CHUNK_HEADER) break;
        const PngChunk chunk{position, qint64(qFromBigEndian<quint32>(header.constData())), header.mid(4, 4)};
        if (!visit(chunk) || chunk.type == "IEND") break;
        // Length, type, data and CRC: a 13-byte IHDR at 8 puts the next header at 8 + 12 + 13 =
        // 33. A claimed length past the file ends the walk through the loop test.
        position += PNG_CHUNK_OVERHEAD + chunk.length;
    }
    return true;
}
