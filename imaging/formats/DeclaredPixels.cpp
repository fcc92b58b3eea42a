#include "imaging/formats/DeclaredPixels.h"

#include "imaging/ImagingError.h"
#include "imaging/formats/FileBytes.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr qint64 TGA_HEADER = 18;
constexpr qint64 TGA_FOOTER = 26;
const QByteArray TGA_SIGNATURE("TRUEVISION-XFILE.\0", 18);

qint64 bytes_for_bits(qint64 bits) { return (bits + 7) / 8; }

std::optional<qint64> least_tga_bytes(QIODevice& file, qint64 pixels) {
    const std::optional<QByteArray> header = read_exactly(file, 0, TGA_HEADER);
    if (!header) return TGA_HEADER;
    const auto* h = reinterpret_cast<const uchar*>(header->constData());
    const int image_type = h[2];
    const qint64 pixel_bytes = std::max<qint64>(1, bytes_for_bits(h[16]));
    qint64 least = TGA_HEADER + h[0];  // the image ID follows the header
    if (h[1] == 1) least += qFromLittleEndian<quint16>(h + 5) * bytes_for_bits(h[7]);  // the colour map
    // Uncompressed data (colour-mapped, true-colour, grey) has a least
    // size; run-length data has none. Qt reads only true colour of these
    // (TgaKind.h).
    if (image_type < 1 || image_type > 3) return std::nullopt;
    least += pixels * pixel_bytes;
    const std::optional<QByteArray> tail = read_exactly(file, file.size() - TGA_SIGNATURE.size(), TGA_SIGNATURE.size());
    if (tail && *tail == TGA_SIGNATURE) least += TGA_FOOTER;
    return least;
}

// Netpbm: "P1" to "P6"; plain (text) samples are at least a digit and,
// but for bitmaps, a separator; raw samples at least a byte, raw bitmaps a
// bit.
std::optional<qint64> least_netpbm_bytes(QIODevice& file, QSize size) {
    const std::optional<QByteArray> magic = read_exactly(file, 0, 2);
    if (!magic || magic->at(0) != 'P') return std::nullopt;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 row_bytes = bytes_for_bits(size.width());
    switch (magic->at(1)) {
    case '1': return 2 + pixels;
    case '2': return 2 + 2 * pixels - 1;
    case '3': return 2 + 2 * 3 * pixels - 1;
    case '4': return 2 + row_bytes * size.height();
    case '5': return 2 + pixels;
    case '6': return 2 + 3 * pixels;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<qint64> least_file_bytes(QIODevice& file, const QByteArray& format, QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 bitmap_bytes = bytes_for_bits(size.width()) * size.height();
    if (format == "tga") return least_tga_bytes(file, pixels);
    if (format == "pbm" || format == "pgm" || format == "ppm") return least_netpbm_bytes(file, size);
    // XBM: every byte of the rows as "0x" and a hex digit or two.
    if (format == "xbm") return 3 * bitmap_bytes;
    // XPM: a character or more per pixel.
    if (format == "xpm") return pixels;
    return std::nullopt;
}

void check_declared_pixels(const QString& path, const QByteArray& format, QSize size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;  // Qt's reader says why
    const std::optional<qint64> least = least_file_bytes(file, format, size);
    if (least && *least > file.size()) {
        throw ImagingError(QStringLiteral("truncated %1 file: %2 x %3 pixels need at least %4 bytes, the file holds %5")
                               .arg(QString::fromLatin1(format).toUpper())
                               .arg(size.width())
                               .arg(size.height())
                               .arg(*least)
                               .arg(file.size()));
    }
}
