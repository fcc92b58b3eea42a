#include "imaging/PngChunkCheck.h"

#include "imaging/ImagingError.h"

#include <QIODevice>
#include <QtEndian>

namespace {

const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
constexpr qint64 CHUNK_OVERHEAD = 12;  // length, type, CRC

}  // namespace

void check_png_chunks(QIODevice& file) {
    if (!file.seek(0) || file.read(PNG_SIGNATURE.size()) != PNG_SIGNATURE) return;
    const qint64 size = file.size();
    qint64 position = PNG_SIGNATURE.size();
    while (position + CHUNK_OVERHEAD <= size) {
        if (!file.seek(position)) return;
        const QByteArray header = file.read(8);
        if (header.size() < 8) return;
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        if (position + CHUNK_OVERHEAD + length > size) {
            throw ImagingError(QStringLiteral("truncated PNG file: chunk %1 claims %2 bytes beyond the end of the file")
                                   .arg(QString::fromLatin1(header.mid(4, 4).toPercentEncoding()))
                                   .arg(position + CHUNK_OVERHEAD + length - size));
        }
        if (header.mid(4, 4) == "IEND") return;
        position += CHUNK_OVERHEAD + length;
    }
}
