/*
 * Generates test images: a Qt pattern, files written by libvips in any saver's format, a JPEG 2000
 * file with rewritten dimensions and raw TGA bytes, plus file read and write helpers. Each libvips
 * writer calls ensure_vips_started first. When no dpi is asked for, write_vips removes the
 * resolution libvips saved by reading the file back, cutting bytes out per format and writing it
 * again. Failures throw std::runtime_error, except in read_bytes, which returns an empty array.
 */
#include "support/Fixtures.h"

#include "imaging/vips/VipsRuntime.h"

#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <stdexcept>
#include <vips/vips8>

namespace fixtures {

QImage pattern(int width, int height, QImage::Format format) {
    // The pattern is drawn once in ARGB32, then converted, so every target format gets the same
    // pixels. Alpha runs from 128 to 255: (0,0) is (0,0,11,255) and (1,0) is (7,3,11,254).
    QImage argb(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            argb.setPixel(x, y, qRgba((x * 7 + y) % 256, (y * 5 + x * 3) % 256,
                                      (x * y + 11) % 256, 255 - (x + y) % 128));
        }
    }
    return argb.convertToFormat(format);
}

void write_qimage(const QString& path, const QImage& image, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        throw std::runtime_error("fixture write failed: " + writer.errorString().toStdString());
    }
}

namespace {

// libvips's savers write a resolution even for an image without one: 1
// pixel per millimetre as a PNG pHYs chunk, as WebP EXIF, as JPEG JFIF and
// EXIF. A fixture without a resolution must not hold one, so these go.
QByteArray without_png_chunk(QByteArray png, const char* type) {
    // The chunk type sits 4 bytes after its length field. Every real chunk's type lies at byte 12
    // or later, after the 8-byte signature, so a smaller position, including -1 for not found, is
    // left alone. The removal covers length, type and CRC (12 bytes) plus the data: a 9-byte pHYs
    // loses 21 bytes.
    const qsizetype at = png.indexOf(type);
    if (at < 12) return png;
    const qsizetype start = at - 4;
    png.remove(start, 12 + qFromBigEndian<quint32>(png.constData() + start));
    return png;
}

QByteArray without_webp_exif(QByteArray webp) {
    // Chunks start at 12, after "RIFF", the size and "WEBP". Each one spans its 8-byte header plus
    // data rounded up to even: a data size of 5 spans 14 bytes.
    for (qsizetype at = 12; at + 8 <= webp.size();) {
        const qsizetype length = 8 + ((qFromLittleEndian<quint32>(webp.constData() + at + 4) + 1) & ~1u);
        if (webp.mid(at, 4) == "EXIF") {
            // No advance here, because the following chunk has moved down to `at`.
            webp.remove(at, length);
            continue;
        }
        if (webp.mid(at, 4) == "VP8X") webp[at + 8] = char(webp[at + 8] & ~0x08);  // "has EXIF"
        at += length;
    }
    // The RIFF size at byte 4 counts everything after the first 8 bytes, so it is rewritten after
    // chunks were removed.
    qToLittleEndian<quint32>(quint32(webp.size() - 8), webp.data() + 4);
    return webp;
}

QByteArray without_jpeg_app_segments(const QByteArray& jpeg) {
    // Copies every segment except APP0 and APP1, then everything from start of scan onward
    // unchanged.
    QByteArray out = jpeg.left(2);  // SOI
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        // The length field counts itself but not the marker, hence the added 2.
        const qsizetype length = 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (marker == 0xDA) break;  // start of scan: the rest is image data
        if (marker != 0xE0 && marker != 0xE1) out += jpeg.mid(at, length);
        at += length;
    }
    return out + jpeg.mid(at);
}

void drop_written_resolution(const QString& path) {
    // Lower-cased, so ".PNG" matches too; other extensions leave the file untouched.
    const QString lower = path.toLower();
    QByteArray bytes = read_bytes(path);
    if (lower.endsWith(QLatin1String(".png"))) bytes = without_png_chunk(bytes, "pHYs");
    else if (lower.endsWith(QLatin1String(".webp"))) bytes = without_webp_exif(bytes);
    else if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) bytes = without_jpeg_app_segments(bytes);
    else return;
    write_bytes(path, bytes);
}

}  // namespace

void write_noise_png(const QString& path, int width, int height) {
    ensure_vips_started();
    const vips::VImage noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 60))
                                   .bandjoin({vips::VImage::gaussnoise(width, height), vips::VImage::gaussnoise(width, height)})
                                   .cast(VIPS_FORMAT_UCHAR)
                                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    noise.pngsave(path.toUtf8().constData(), vips::VImage::option()->set("compression", 0));
}

void write_vips(const QString& path, int width, int height, int bands, const QString& options, double dpi) {
    ensure_vips_started();
    // The program blocks the savers libvips does not trust, JPEG XL's among
    // them, for files it never writes; tests write such files to read them.
    vips_operation_block_set("VipsForeignSaveJxl", FALSE);
    // Band 0 of xyz is x and band 1 is y. Each band is base shifted by 40 per band index: at
    // (1,0), band 2 is (7 + 80) % 256 = 87.
    vips::VImage x = vips::VImage::xyz(width, height);
    vips::VImage base = (x[0] * 7 + x[1]) % 256;
    std::vector<vips::VImage> channels;
    for (int b = 0; b < bands; ++b) channels.push_back((base + b * 40) % 256);
    vips::VImage image = vips::VImage::bandjoin(channels).cast(VIPS_FORMAT_UCHAR);
    // One or two bands are tagged B_W, so they are saved as grey, with alpha for two.
    if (bands >= 3) image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    else image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    if (dpi > 0) {
        // libvips keeps resolution in pixels per millimetre: 254 dpi becomes 10.
        image = image.copy(vips::VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4));
    }
    // Save options ride on the file name, which libvips parses. Stripping comes after saving
    // because the savers write a default resolution.
    image.write_to_file((path + options).toUtf8().constData());
    if (dpi <= 0) drop_written_resolution(path);
}

void write_vips_with(const QString& path, int width, int height,
                     const QList<std::pair<QString, QString>>& fields, const QByteArray& icc_profile) {
    ensure_vips_started();
    const vips::VImage x = vips::VImage::xyz(width, height);
    const vips::VImage base = (x[0] * 7 + x[1]) % 256;
    vips::VImage image = vips::VImage::bandjoin({base, (base + 40) % 256, (base + 80) % 256})
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    for (const auto& [name, value] : fields) image.set(name.toUtf8().constData(), value.toUtf8().constData());
    if (!icc_profile.isEmpty()) {
        // Stores a copy of the profile bytes as the image's ICC metadata.
        vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, icc_profile.constData(),
                                 size_t(icc_profile.size()));
    }
    image.write_to_file(path.toUtf8().constData());
}

QByteArray jpeg2000(const QImage& image) {
    ensure_vips_started();
    const bool alpha = image.hasAlphaChannel();
    // Rows are copied one by one because QImage pads scanlines to 4-byte multiples while libvips
    // expects contiguous rows: width 5 RGB has 15 data bytes in a 16-byte line.
    const QImage packed = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    const int row_bytes = packed.width() * bands;
    QByteArray pixels;
    for (int y = 0; y < packed.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(packed.constScanLine(y)), row_bytes);
    }
    VipsImage* raw = vips_image_new_from_memory_copy(pixels.constData(), size_t(pixels.size()), packed.width(),
                                                     packed.height(), bands, VIPS_FORMAT_UCHAR);
    if (!raw) throw std::runtime_error("fixture image failed");
    const vips::VImage picture =
        vips::VImage(raw).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The blob is reference-counted, so its bytes are copied into the QByteArray before the
    // reference is dropped.
    VipsBlob* blob = picture.jp2ksave_buffer(vips::VImage::option()->set("lossless", true));
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

QByteArray jpeg2000_claiming(int width, int height) {
    // Starts from a real 8×8 file, then overwrites only the header fields.
    QByteArray bytes = jpeg2000(pattern(8, 8, QImage::Format_RGB888));
    const auto put = [&bytes](qsizetype at, quint32 value) { qToBigEndian(value, bytes.data() + at); };
    // The image header box ("ihdr": height, then width) and the codestream's
    // size marker (image width and height at 8, the tile's at 24).
    const qsizetype ihdr = bytes.indexOf("ihdr");
    // The start-of-codestream marker followed by the SIZ marker. After SIZ's marker, length and
    // capability fields, its image size sits at 8 and its tile size at 24.
    const qsizetype siz = bytes.indexOf(QByteArray("\xff\x4f\xff\x51", 4));
    // Throws rather than patching bytes at the wrong place when either header is missing.
    if (ihdr < 0 || siz < 0) throw std::runtime_error("unexpected JPEG 2000 layout");
    put(ihdr + 4, quint32(height));
    put(ihdr + 8, quint32(width));
    put(siz + 8, quint32(width));
    put(siz + 12, quint32(height));
    put(siz + 24, quint32(width));
    put(siz + 28, quint32(height));
    return bytes;
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failure to open or a short write both throw, naming the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("fixture write failed: " + path.toStdString());
    }
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array rather than an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QByteArray tga(int type, int width, int height, int depth, const QByteArray& data, bool footer) {
    QByteArray out(18, '\0');
    // ID length 1; the 'T' appended after the header is that one-byte ID. Width and height are
    // little-endian at 12 and 14, and the depth is at 16.
    out[0] = 1;
    out[2] = char(type);
    qToLittleEndian<quint16>(quint16(width), out.data() + 12);
    qToLittleEndian<quint16>(quint16(height), out.data() + 14);
    out[16] = char(depth);
    out[17] = 0x20;  // top-down rows
    out += 'T';
    out += data;
    // Eight zero bytes for the extension and developer offsets, then the 18-byte signature
    // including its NUL.
    if (footer) out += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
    return out;
}

}  // namespace fixtures
