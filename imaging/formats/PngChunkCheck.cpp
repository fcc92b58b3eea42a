#include "imaging/formats/PngChunkCheck.h"

#include "imaging/ImagingError.h"
#include "imaging/formats/PngChunks.h"

#include <QIODevice>
#include <QRegularExpression>

void check_png_chunks(QIODevice& file) {
    const qint64 size = file.size();
    // Every chunk whose length and type can be read is checked, however few
    // bytes follow it: libpng reads that much too, and then tries to skip
    // what the length claims.
    walk_png_chunks(file, [size](const PngChunk& chunk) {
        const qint64 end = chunk.position + PNG_CHUNK_OVERHEAD + chunk.length;
        if (end > size) {
            // A type of four letters is named; any other is no chunk type
            // at all, and its bytes would mean nothing to the user.
            static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{4}$"));
            const QString type = QString::fromLatin1(chunk.type);
            const QString chunk_name = letters.match(type).hasMatch() ? QStringLiteral("chunk ") + type
                                                                      : QStringLiteral("a chunk");
            throw ImagingError(QStringLiteral("the file ends before the picture does (%1 claims %2 bytes beyond "
                                              "the end of the file)")
                                   .arg(chunk_name, QString::number(end - size)));
        }
        return true;
    });
}
