/*
 * Encodes a RasterImage as BMP bytes. Images whose QImage has alpha are written here as 32-bit
 * BI_BITFIELDS files with a V4 header. The rest go through Qt's BMP writer, with the resolution
 * set on the QImage.
 */
#include "imaging/formats/BmpWriter.h"

#include "imaging/ImagingError.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/vips/QtImageBridge.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <cmath>

namespace {

constexpr double METRES_PER_INCH = 0.0254;
constexpr int FILE_HEADER_BYTES = 14;
constexpr int V4_HEADER_BYTES = 108;
constexpr quint32 BI_BITFIELDS = 3;
constexpr quint32 LCS_SRGB = 0x73524742;  // 'sRGB'

// 300 dpi gives 300 / 0.0254 = 11811.02, rounded to 11811 pixels per metre.
int dots_per_metre(double dpi) { return int(std::lround(dpi / METRES_PER_INCH)); }

// `rgba` is Format_RGBA8888: bytes R, G, B, A. A 32-bit row needs no padding.
QByteArray bitmap_with_alpha(const QImage& rgba, const Resolution& dpi) {
    // quint32 matches the header fields these values fill.
    const quint32 row_bytes = quint32(rgba.width()) * 4;
    const quint32 pixel_bytes = row_bytes * quint32(rgba.height());
    // 122: the pixels start right after the 14-byte file header and the 108-byte V4 header, with
    // no palette.
    const quint32 offset = FILE_HEADER_BYTES + V4_HEADER_BYTES;

    QByteArray file;
    file.reserve(qsizetype(offset + pixel_bytes));
    file.append("BM", 2);
    append_le32(file, offset + pixel_bytes);
    append_le32(file, 0);  // reserved
    append_le32(file, offset);

    append_le32(file, V4_HEADER_BYTES);
    append_le32(file, quint32(rgba.width()));
    append_le32(file, quint32(rgba.height()));  // positive: bottom row first
    append_le16(file, 1);                        // planes
    append_le16(file, 32);                       // bits per pixel
    append_le32(file, BI_BITFIELDS);
    append_le32(file, pixel_bytes);
    append_le32(file, quint32(dots_per_metre(dpi.x)));
    append_le32(file, quint32(dots_per_metre(dpi.y)));
    append_le32(file, 0);  // palette colours
    append_le32(file, 0);  // important colours
    append_le32(file, 0x00FF0000);  // red mask
    append_le32(file, 0x0000FF00);  // green mask
    append_le32(file, 0x000000FF);  // blue mask
    append_le32(file, 0xFF000000);  // alpha mask
    append_le32(file, LCS_SRGB);
    // 36 bytes of CIE endpoints and three 4-byte gamma values complete the 108-byte header.
    file.append(QByteArray(36 + 12, '\0'));  // endpoints and gamma, unused with sRGB

    // Rows go bottom-up to match the positive height. Each RGBA pixel is stored as B, G, R, A,
    // which the little-endian masks above read back as the right channels.
    for (int y = rgba.height() - 1; y >= 0; --y) {
        const uchar* source = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, source += 4) {
            const char pixel[4] = {char(source[2]), char(source[1]), char(source[0]), char(source[3])};
            file.append(pixel, 4);
        }
    }
    return file;
}

}  // namespace

QByteArray encode_bmp(const RasterImage& image, const Resolution& dpi) {
    QImage pixels = qimage_from_raster(image, QStringLiteral("BMP"));
    // An image with alpha bypasses Qt's writer, which would drop it.
    if (pixels.hasAlphaChannel()) return bitmap_with_alpha(pixels, dpi);

    pixels.setDotsPerMeterX(dots_per_metre(dpi.x));
    pixels.setDotsPerMeterY(dots_per_metre(dpi.y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(pixels)) {
        throw ImagingError(QStringLiteral("cannot encode BMP: %1").arg(writer.errorString()));
    }
    return bytes;
}
