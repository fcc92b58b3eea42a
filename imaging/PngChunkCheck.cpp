#include "imaging/PngChunkCheck.h"

#include "imaging/ImagingError.h"
#include "imaging/PngChunks.h"

#include <QIODevice>

void check_png_chunks(QIODevice& file) {
    const qint64 size = file.size();
    // Every chunk whose length and type can be read is checked, however few
    // bytes follow it: libpng reads that much too, and then tries to skip
    // what the length claims.
    walk_png_chunks(file, [size](const PngChunk& chunk) {
        const qint64 end = chunk.position + PNG_CHUNK_OVERHEAD + chunk.length;
        if (end > size) {
            // One arg() call: a type such as "%1D" must not be read as a
            // placeholder.
            throw ImagingError(QStringLiteral("truncated PNG file: chunk %1 claims %2 bytes beyond the end of the file")
                                   .arg(QString::fromLatin1(chunk.type.toPercentEncoding()), QString::number(end - size)));
        }
        return true;
    });
}
