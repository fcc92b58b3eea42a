/*
 * Reads a Windows BMP's file and info headers into a BmpHeader and checks them before Qt decodes
 * the pixels. read_bmp_header parses the fixed fields. check_bmp_header applies the pixel limit
 * and, for uncompressed data, compares the end computed by end_of_pixels with the file size. The
 * multiplications there are checked, so out-of-range fields yield the largest qint64 rather than
 * wrapping.
 */
#include "imaging/formats/BmpHeader.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"

#include <QIODevice>
#include <QtEndian>
#include <cstdlib>
#include <limits>

namespace {

constexpr int HEADERS_READ = 54;  // file header and the 40-byte info header
constexpr double METRES_PER_INCH = 0.0254;

constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_BITFIELDS = 3;
constexpr quint32 BI_ALPHABITFIELDS = 6;

}  // namespace

bool BmpHeader::is_uncompressed() const {
    return compression == BI_RGB || compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
}

qint64 BmpHeader::end_of_pixels() const {
    // The fields come straight from the file: a size that cannot be
    // computed is larger than any file.
    constexpr qint64 beyond_any_file = std::numeric_limits<qint64>::max();
    qint64 row_bits = 0;
    qint64 pixel_bytes = 0;
    qint64 end = 0;
    if (width < 0 || height < 0 || bits_per_pixel < 0) return beyond_any_file;
    // Keeping row_bits at most 31 below the maximum leaves room for the rounding below without
    // overflow.
    if (__builtin_mul_overflow(width, qint64(bits_per_pixel), &row_bits) || row_bits > beyond_any_file - 31) {
        return beyond_any_file;
    }
    // Rows round up to whole 32-bit words: at 24 bits and width 3, 72 bits give (72 + 31) / 32 * 4
    // = 12 bytes.
    const qint64 row_bytes = (row_bits + 31) / 32 * 4;
    if (__builtin_mul_overflow(row_bytes, height, &pixel_bytes) ||
        __builtin_add_overflow(qint64(data_offset), pixel_bytes, &end)) {
        return beyond_any_file;
    }
    return end;
}

std::optional<BmpHeader> read_bmp_header(QIODevice& file) {
    // Seeks to 0 so the headers are read whatever the device's current position.
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(HEADERS_READ);
    if (head.size() < HEADERS_READ || !head.startsWith("BM")) return std::nullopt;
    const char* d = head.constData();
    if (qFromLittleEndian<quint32>(d + 14) < 40) return std::nullopt;  // the old 12-byte OS/2 header

    BmpHeader header;
    header.file_size = file.size();
    header.data_offset = qFromLittleEndian<quint32>(d + 10);
    header.width = qFromLittleEndian<qint32>(d + 18);
    // Rows count the same in either direction, so only the magnitude is kept; widening to qint64
    // first keeps the negation of the most negative 32-bit value representable.
    header.height = std::abs(qint64(qFromLittleEndian<qint32>(d + 22)));  // negative: top-down
    header.bits_per_pixel = qFromLittleEndian<quint16>(d + 28);
    header.compression = qFromLittleEndian<quint32>(d + 30);
    const qint32 x = qFromLittleEndian<qint32>(d + 38);
    const qint32 y = qFromLittleEndian<qint32>(d + 42);
    // Pixels per metre times 0.0254 gives dots per inch: 2835 gives about 72.0.
    if (x > 0 && y > 0) header.dpi = Resolution{x * METRES_PER_INCH, y * METRES_PER_INCH};
    return header;
}

void check_bmp_header(const BmpHeader& header) {
    // Runs before the compression test, so compressed files still get the size limit.
    check_pixel_limit(header.width, header.height);
    // A row count or pixel size Qt rejects anyway is left for its own message.
    if (!header.is_uncompressed() || header.bits_per_pixel <= 0 || header.bits_per_pixel > 32) return;
    const qint64 needed = header.end_of_pixels();
    if (needed > header.file_size) {
        throw ImagingError(QStringLiteral("the file ends before the picture does (%1 x %2 pixels need %3 bytes, the file holds %4)")
                               .arg(header.width)
                               .arg(header.height)
                               .arg(needed)
                               .arg(header.file_size));
    }
}
