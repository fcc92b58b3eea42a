#include "imaging/PngChunkCheck.h"

#include "imaging/ImagingError.h"

#include <QIODevice>
#include <QtEndian>

namespace {

const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
constexpr qint64 CHUNK_HEADER = 8;     // length, type
constexpr qint64 CHUNK_OVERHEAD = 12;  // length, type, CRC

}  // namespace

void check_png_chunks(QIODevice& file) {
    if (!file.seek(0) || file.read(PNG_SIGNATURE.size()) != PNG_SIGNATURE) return;
    const qint64 size = file.size();
    qint64 position = PNG_SIGNATURE.size();
    // Every chunk whose length and type can be read is checked, however few
    // bytes follow it: libpng reads that much too, and then tries to skip
    // what the length claims.
    while (position + CHUNK_HEADER <= size) {
        if (!file.seek(position)) return;
        const QByteArray header = file.read(CHUNK_HEADER);
        if (header.size() < CHUNK_HEADER) return;
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        if (position + CHUNK_OVERHEAD + length > size) {
            // One arg() call: a type such as "%1D" must not be read as a
            // placeholder.
            throw ImagingError(QStringLiteral("truncated PNG file: chunk %1 claims %2 bytes beyond the end of the file")
                                   .arg(QString::fromLatin1(header.mid(4, 4).toPercentEncoding()),
                                        QString::number(position + CHUNK_OVERHEAD + length - size)));
        }
        if (header.mid(4, 4) == "IEND") return;
        position += CHUNK_OVERHEAD + length;
    }
}
