// The decoder, the entry point of imaging/: decoding by content, the modes
// and resolutions files declare, orientation, the pixel limit, and failures
// in readable words.

#include "imaging/DisplayConversion.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Fixtures.h"
#include "support/PixelFixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <unistd.h>
#include <vips/vips8>

namespace {

quint32 crc32_of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG signature and an IHDR chunk claiming `width` × `height`, then an
// empty image-data chunk: a tiny file whose header asks for a huge image.
QByteArray png_header_only(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR");
    append_be32(ihdr, width);
    append_be32(ihdr, height);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    append_be32(out, 13);
    out.append(ihdr);
    append_be32(out, crc32_of(ihdr));
    for (const QByteArray& chunk : {QByteArray("IDAT\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 13), QByteArray("IEND")}) {
        append_be32(out, quint32(chunk.size() - 4));
        out.append(chunk);
        append_be32(out, crc32_of(chunk));
    }
    return out;
}

// A 2 × 2 8-bit grey little-endian TIFF with the required tags and
// `extra` (tag, type, value) entries; RATIONAL values are n/1.
QByteArray small_tiff(QList<std::array<quint32, 3>> extra) {
    QList<std::array<quint32, 3>> tags = {{256, 3, 2}, {257, 3, 2}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                          {273, 4, 0}, {278, 3, 2}, {279, 4, 4}};
    tags += extra;
    std::sort(tags.begin(), tags.end());
    const quint32 directory_end = 8 + 2 + 12 * quint32(tags.size()) + 4;
    QByteArray rationals;
    QByteArray out("II*\0", 4);
    append_le32(out, 8);
    append_le16(out, quint16(tags.size()));
    const quint32 pixels_at = directory_end + 8 * quint32(std::count_if(tags.begin(), tags.end(), [](const auto& t) {
                                  return t[1] == 5;
                              }));
    for (const auto& [tag, type, value] : tags) {
        append_le16(out, quint16(tag));
        append_le16(out, quint16(type));
        append_le32(out, 1);
        if (type == 5) {
            append_le32(out, directory_end + quint32(rationals.size()));
            append_le32(rationals, value);
            append_le32(rationals, 1);
        } else if (type == 3) {
            append_le16(out, quint16(value));
            append_le16(out, 0);
        } else {
            append_le32(out, tag == 273 ? pixels_at : value);
        }
    }
    append_le32(out, 0);
    return out + rationals + QByteArray("\x10\x20\x30\x40", 4);
}

// A JPEG with a JFIF segment of `unit` (0 aspect only, 1 inch, 2 cm) and
// densities put in right after the start marker; `jpeg` has none.
QByteArray with_jfif(const QByteArray& jpeg, quint8 unit, quint16 x, quint16 y) {
    QByteArray app0("\xFF\xE0\x00\x10JFIF\x00\x01\x01", 11);
    app0.append(char(unit));
    for (const quint16 density : {x, y}) app0.append(char(density >> 8)).append(char(density & 0xFF));
    app0.append("\x00\x00", 2);
    return jpeg.left(2) + app0 + jpeg.mid(2);
}

// A BMP file header and info header claiming `width` × `height`.
QByteArray bmp_header_only(qint32 width, qint32 height) {
    QByteArray out(54, '\0');
    char* d = out.data();
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(54 + 16, d + 2);
    qToLittleEndian<quint32>(54, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(height, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(24, d + 28);
    out.append(QByteArray(16, '\x7f'));
    return out;
}

// A 4 × 2 RLE8 BMP with a two-colour palette: its pixel data is far
// shorter than the rows it describes, as RLE data is.
QByteArray bmp_rle8() {
    QByteArray out = bmp_header_only(4, 2).left(54);
    char* d = out.data();
    qToLittleEndian<quint16>(8, d + 28);
    qToLittleEndian<quint32>(1, d + 30);  // BI_RLE8
    qToLittleEndian<quint32>(2, d + 46);  // colours used
    qToLittleEndian<quint32>(54 + 8, d + 10);
    out.append(QByteArray::fromHex("000000ff" "ffffff00"));  // black, white
    out.append(QByteArray::fromHex("0401" "0000" "0400" "0001"));  // 4 × white, 4 × black, end
    qToLittleEndian<quint32>(quint32(out.size()), out.data() + 2);
    return out;
}

// The primary header of a 2 × 2 8-bit FITS image: 80-character cards in a
// 2880-byte block.
QByteArray fits_header() {
    QByteArray header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                             "NAXIS   =                    2", "NAXIS1  =                    2",
                             "NAXIS2  =                    2", "END"}) {
        header += QByteArray(card).leftJustified(80, ' ');
    }
    return header.leftJustified(2880, ' ') + QByteArray(2880, '\0');
}

// A small AVIF whose image-size property claims `width` × `height`; empty
// where libheif here cannot encode AV1.
QByteArray avif_claiming(const QString& scratch, quint32 width, quint32 height) {
    try {
        fixtures::write_vips(scratch, 16, 16, 3, QStringLiteral("[compression=av1,effort=0]"));
    } catch (const std::exception&) {
        return {};
    }
    QByteArray bytes = fixtures::read_bytes(scratch);
    const qsizetype ispe = bytes.indexOf("ispe");
    if (ispe < 0) return {};
    qToBigEndian(width, bytes.data() + ispe + 8);  // after the version and flags
    qToBigEndian(height, bytes.data() + ispe + 12);
    return bytes;
}

// An ISO box: a 32-bit size, the type, the contents.
QByteArray iso_box(const char* type, const QByteArray& contents) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(8 + contents.size()), out.data());
    return out + QByteArray(type, 4) + contents;
}

// `avif` as an animated AVIF file of `frames` frames whose first frame is
// also stored as its still picture, as AVIF encoders write animations:
// "avis" as the major brand and a sequence track after the still
// picture's boxes, which leaves every offset in them as it was.
QByteArray as_avif_sequence(QByteArray avif, quint32 frames) {
    if (avif.mid(4, 8) != "ftypavif") return {};
    avif.replace(8, 4, "avis");
    // Version and flags, a size shared by no two samples, the count.
    QByteArray sizes(12, '\0');
    qToBigEndian<quint32>(frames, sizes.data() + 8);
    QByteArray track = iso_box("stsz", sizes);
    for (const char* type : {"stbl", "minf", "mdia", "trak"}) track = iso_box(type, track);
    return avif + iso_box("moov", iso_box("mvhd", QByteArray(100, '\0')) + track);
}

using fixtures::display_pixel;
using fixtures::save_vips;
using fixtures::solid;

}  // namespace

class ImagingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void decodes_by_content_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("dpi");  // 0: no resolution in the file
        QTest::addColumn<QSize>("size");
        const QSize size(30, 20);

        const auto vips_file = [this](const char* name, int bands, double dpi) {
            const QString path = dir_.filePath(QString::fromLatin1(name));
            fixtures::write_vips(path, 30, 20, bands, QString(), dpi);
            return QString::fromLatin1(name);
        };
        QTest::newRow("jpeg 300 dpi") << vips_file("photo.jpg", 3, 300) << "RGB" << "JPEG" << 300 << size;
        QTest::newRow("grey jpeg") << vips_file("grey.jpg", 1, 72) << "L" << "JPEG" << 72 << size;
        QTest::newRow("png rgba") << vips_file("alpha.png", 4, 0) << "RGBA" << "PNG" << 0 << size;
        QTest::newRow("png grey alpha") << vips_file("la.png", 2, 0) << "LA" << "PNG" << 0 << size;
        QTest::newRow("png 150 dpi") << vips_file("rgb.png", 3, 150) << "RGB" << "PNG" << 150 << size;
        QTest::newRow("opaque gif") << vips_file("anim.gif", 3, 0) << "RGB" << "GIF" << 0 << size;
        QTest::newRow("transparent gif") << vips_file("clear.gif", 4, 0) << "RGBA" << "GIF" << 0 << size;
        QTest::newRow("tiff 600 dpi") << vips_file("scan.tif", 3, 600) << "RGB" << "TIFF" << 600 << size;
        QTest::newRow("webp") << vips_file("web.webp", 3, 0) << "RGB" << "WEBP" << 0 << size;
        QTest::newRow("webp alpha") << vips_file("weba.webp", 4, 0) << "RGBA" << "WEBP" << 0 << size;

        // Formats read beyond the eight the program writes. libvips writes
        // them only when built with their encoders; an empty name marks a
        // file this libvips could not write.
        const auto optional_vips_file = [this](const char* name, int bands, double dpi = 0) {
            try {
                fixtures::write_vips(dir_.filePath(QString::fromLatin1(name)), 30, 20, bands, QString(), dpi);
            } catch (const std::exception&) {
                vips_error_clear();
                return QString();
            }
            return QString::fromLatin1(name);
        };
        QTest::newRow("jpeg 2000") << optional_vips_file("photo.jp2", 3) << "RGB" << "JPEG2000" << 0 << size;
        QTest::newRow("jpeg 2000 alpha") << optional_vips_file("alpha.jp2", 4) << "RGBA" << "JPEG2000" << 0 << size;
        QTest::newRow("jpeg xl") << optional_vips_file("photo.jxl", 3) << "RGB" << "JXL" << 0 << size;
        QTest::newRow("avif 300 dpi") << optional_vips_file("photo.avif", 3, 300) << "RGB" << "AVIF" << 300 << size;
        QTest::newRow("heic 300 dpi") << optional_vips_file("photo.heic", 3, 300) << "RGB" << "HEIF" << 300 << size;
        {
            QString animated = optional_vips_file("still.avif", 3, 300);
            if (!animated.isEmpty()) {
                const QByteArray sequence = as_avif_sequence(fixtures::read_bytes(dir_.filePath(animated)), 3);
                QVERIFY(!sequence.isEmpty());
                animated = QStringLiteral("animated.avif");
                fixtures::write_bytes(dir_.filePath(animated), sequence);
            }
            QTest::newRow("animated avif, its still picture") << animated << "RGB" << "AVIF" << 300 << size;
        }
        // libvips recognises Netpbm files with a loader the program blocks;
        // Qt's reader takes them.
        fixtures::write_qimage(dir_.filePath("scan.ppm"), fixtures::pattern(30, 20), "ppm");
        QTest::newRow("ppm through qt") << "scan.ppm" << "RGB" << "PPM" << 0 << size;

        QImage bmp = fixtures::pattern(30, 20);
        bmp.setDotsPerMeterX(11811);
        bmp.setDotsPerMeterY(11811);
        fixtures::write_qimage(dir_.filePath("paint.bmp"), bmp, "bmp");
        QTest::newRow("bmp 300 dpi") << "paint.bmp" << "RGB" << "BMP" << 300 << size;
        fixtures::write_bytes(dir_.filePath("rle.bmp"), bmp_rle8());
        QTest::newRow("bmp rle8") << "rle.bmp" << "RGB" << "BMP" << 0 << QSize(4, 2);
        fixtures::write_qimage(dir_.filePath("icon.ico"), fixtures::pattern(30, 20, QImage::Format_ARGB32), "ico");
        QTest::newRow("ico") << "icon.ico" << "RGBA" << "ICO" << 0 << size;
        fixtures::write_qimage(dir_.filePath("icon.icns"), fixtures::pattern(32, 32, QImage::Format_ARGB32), "icns");
        QTest::newRow("icns") << "icon.icns" << "RGBA" << "ICNS" << 0 << QSize(32, 32);

        // A resolution only where the file declares one: not libvips's 72 dpi
        // for a PNG without pHYs or a JPEG without JFIF density, not an
        // aspect ratio read as dots per millimetre.
        QTest::newRow("png without pHYs") << vips_file("nophys.png", 3, 0) << "RGB" << "PNG" << 0 << size;
        {
            QByteArray png = fixtures::read_bytes(dir_.filePath(vips_file("aspect.png", 3, 300)));
            const qsizetype phys = png.indexOf("pHYs");
            png[phys + 12] = 0;  // unit: aspect ratio only
            qToBigEndian<quint32>(crc32_of(png.mid(phys, 13)), png.data() + phys + 13);
            fixtures::write_bytes(dir_.filePath("aspect.png"), png);
        }
        QTest::newRow("png aspect-only pHYs") << "aspect.png" << "RGB" << "PNG" << 0 << size;
        QTest::newRow("jpeg without JFIF or EXIF") << vips_file("bare.jpg", 3, 0) << "RGB" << "JPEG" << 0 << size;
        const QByteArray bare_jpeg = fixtures::read_bytes(dir_.filePath("bare.jpg"));
        fixtures::write_bytes(dir_.filePath("jfif-aspect.jpg"), with_jfif(bare_jpeg, 0, 1, 2));
        QTest::newRow("jpeg aspect-only JFIF") << "jfif-aspect.jpg" << "RGB" << "JPEG" << 0 << size;
        fixtures::write_bytes(dir_.filePath("jfif-cm.jpg"), with_jfif(bare_jpeg, 2, 118, 118));
        QTest::newRow("jpeg JFIF per cm") << "jfif-cm.jpg" << "RGB" << "JPEG" << 300 << size;
        fixtures::write_bytes(dir_.filePath("nores.tif"), small_tiff({}));
        QTest::newRow("tiff without resolution") << "nores.tif" << "L" << "TIFF" << 0 << QSize(2, 2);
        fixtures::write_bytes(dir_.filePath("aspect.tif"), small_tiff({{282, 5, 300}, {283, 5, 300}, {296, 3, 1}}));
        QTest::newRow("tiff aspect-only unit") << "aspect.tif" << "L" << "TIFF" << 0 << QSize(2, 2);
        fixtures::write_bytes(dir_.filePath("cm.tif"), small_tiff({{282, 5, 118}, {283, 5, 118}, {296, 3, 3}}));
        QTest::newRow("tiff per cm") << "cm.tif" << "L" << "TIFF" << 300 << QSize(2, 2);
        QTest::newRow("webp 300 dpi in EXIF") << vips_file("exif.webp", 3, 300) << "RGB" << "WEBP" << 300 << size;
        // HEIF needs an encoder in libheif; without one there is nothing to read.
        try {
            fixtures::write_vips(dir_.filePath("photo.heic"), 30, 20, 3, QString(), 300);
            fixtures::write_vips(dir_.filePath("bare.heic"), 30, 20, 3, QStringLiteral("[strip]"));
            QTest::newRow("heif 300 dpi in EXIF") << "photo.heic" << "RGB" << "HEIF" << 300 << size;
            QTest::newRow("heif without EXIF") << "bare.heic" << "RGB" << "HEIF" << 0 << size;
        } catch (const std::exception&) {
            vips_error_clear();
        }

        // The name never decides the format.
        QFile::copy(dir_.filePath("alpha.png"), dir_.filePath("really-png.ico"));
        QTest::newRow("png named .ico") << "really-png.ico" << "RGBA" << "PNG" << 0 << size;
        QFile::copy(dir_.filePath("photo.jpg"), dir_.filePath("photo.webp"));
        QTest::newRow("jpeg named .webp") << "photo.webp" << "RGB" << "JPEG" << 300 << size;
    }

    void decodes_by_content() {
        QFETCH(QString, name);
        QFETCH(QString, mode);
        QFETCH(QString, format);
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        if (name.isEmpty()) QSKIP(qPrintable(QStringLiteral("this libvips cannot write %1 files").arg(format)));
        const RasterImage image = decode_image(dir_.filePath(name));
        QCOMPARE(QSize(image.width(), image.height()), size);
        QCOMPARE(image.mode(), mode);
        QCOMPARE(image.format().value_or(QString()), format);
        if (dpi == 0) {
            QVERIFY2(!image.dpi(), "no resolution in the file, yet one was reported");
        } else {
            QVERIFY(image.dpi());
            QCOMPARE(qRound(image.dpi()->x), dpi);
            QCOMPARE(qRound(image.dpi()->y), dpi);
        }
    }

    // libheif reads an animation's still picture; the file's frames are
    // counted all the same.
    void animated_avif_counts_its_frames() {
        const QString still = dir_.filePath("first.avif");
        try {
            fixtures::write_vips(still, 16, 8, 3, QStringLiteral("[compression=av1,effort=0]"));
        } catch (const std::exception&) {
            vips_error_clear();
            QSKIP("this libvips cannot write AVIF files");
        }
        const QString path = dir_.filePath("frames.avif");
        fixtures::write_bytes(path, as_avif_sequence(fixtures::read_bytes(still), 5));
        const RasterImage image = decode_image(path);
        QCOMPARE(image.format().value_or(QString()), QStringLiteral("AVIF"));
        QCOMPARE(image.metadata().value(QStringLiteral("frames")).toInt(), 5);
    }

    void zero_resolution_bmp_has_none() {
        const QString path = dir_.filePath("nodpi.bmp");
        fixtures::write_qimage(path, fixtures::pattern(8, 8), "bmp");
        QByteArray bytes = fixtures::read_bytes(path);
        qToLittleEndian<qint32>(0, bytes.data() + 38);
        qToLittleEndian<qint32>(0, bytes.data() + 42);
        fixtures::write_bytes(path, bytes);
        const RasterImage image = decode_image(path);
        QCOMPARE(image.format().value_or(QString()), QStringLiteral("BMP"));
        QVERIFY(!image.dpi());
    }

    void modes_of_other_layouts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        const QString cmyk = QStringLiteral("cmyk.tif");
        save_vips(solid(6, 4, {255, 0, 0, 0}, VIPS_INTERPRETATION_CMYK), dir_.filePath(cmyk));
        QTest::newRow("cmyk tiff") << cmyk << "CMYK";
        const QString grey16 = QStringLiteral("grey16.png");
        save_vips(solid(6, 4, {32768}, VIPS_INTERPRETATION_GREY16, VIPS_FORMAT_USHORT), dir_.filePath(grey16));
        QTest::newRow("16-bit grey") << grey16 << "I;16";
        const QString rgb16 = QStringLiteral("rgb16.png");
        save_vips(solid(6, 4, {65535, 0, 0}, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT), dir_.filePath(rgb16));
        QTest::newRow("16-bit rgb") << rgb16 << "RGB;16";
    }

    void modes_of_other_layouts() {
        QFETCH(QString, name);
        QFETCH(QString, mode);
        QCOMPARE(decode_image(dir_.filePath(name)).mode(), mode);
    }

    // Floating-point samples, 32- and 64-bit: decoded as they are, kept as
    // floating point, and shown through the standard conversion: grey in
    // the 0-255 range of 8-bit grey, colour as linear light (scRGB), the
    // way libvips reads float colour TIFFs.
    void floating_point_tiffs_open_data() {
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("options");
        QTest::newRow("32-bit grey") << 1 << int(VIPS_FORMAT_FLOAT) << "F" << "";
        QTest::newRow("64-bit grey") << 1 << int(VIPS_FORMAT_DOUBLE) << "F" << "";
        QTest::newRow("64-bit grey, tiled deflate") << 1 << int(VIPS_FORMAT_DOUBLE) << "F"
                                                     << "[compression=deflate,tile,tile_width=16,tile_height=16]";
        QTest::newRow("32-bit rgb") << 3 << int(VIPS_FORMAT_FLOAT) << "RGB;F" << "";
        QTest::newRow("64-bit rgb") << 3 << int(VIPS_FORMAT_DOUBLE) << "RGB;F" << "";
        QTest::newRow("64-bit rgb, lzw strips") << 3 << int(VIPS_FORMAT_DOUBLE) << "RGB;F" << "[compression=lzw]";
        QTest::newRow("64-bit rgba") << 4 << int(VIPS_FORMAT_DOUBLE) << "RGBA;F" << "";
    }

    void floating_point_tiffs_open() {
        QFETCH(int, bands);
        QFETCH(int, format);
        QFETCH(QString, mode);
        QFETCH(QString, options);
        const bool colour = bands >= 3;
        // Grey 40.5 of 255; linear 0.2140 is sRGB's middle grey.
        std::vector<double> values = colour ? std::vector<double>{0.0, 0.2140, 1.0, 1.0} : std::vector<double>{40.5};
        values.resize(size_t(bands));
        const QString path = dir_.filePath(QStringLiteral("%1.tif").arg(QTest::currentDataTag()).replace(' ', '-'));
        vips::VImage pixels = solid(37, 21, values, colour ? VIPS_INTERPRETATION_scRGB : VIPS_INTERPRETATION_B_W,
                                    VipsBandFormat(format));
        // A different last pixel, so rows and tiles put together wrongly show.
        pixels = pixels.copy_memory();
        pixels.draw_rect(std::vector<double>(size_t(bands), colour ? 1.0 : 200.0), 36, 20, 1, 1);
        pixels.write_to_file(QFile::encodeName(path + options).constData());
        const RasterImage image = decode_image(path);
        QCOMPARE(image.mode(), mode);
        QCOMPARE(int(image.pixels().image.format()), format);
        QCOMPARE(image.width(), 37);
        QCOMPARE(image.height(), 21);
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
        };
        const QColor shown(display_pixel(image, 3, 2));
        QVERIFY2(near(shown, colour ? QColor(0, 128, 255) : QColor(40, 40, 40)), qPrintable(shown.name()));
        const QColor corner(display_pixel(image, 36, 20));
        QVERIFY2(near(corner, colour ? QColor(255, 255, 255) : QColor(200, 200, 200)), qPrintable(corner.name()));
    }

    void exif_orientation_is_applied() {
        // Top-left pixel white, the rest black; orientation 6 means "turn 90°
        // clockwise to view", so the white pixel ends up top-right.
        ensure_vips_started();
        vips::VImage image = solid(30, 20, {0, 0, 0}, VIPS_INTERPRETATION_sRGB).copy_memory();
        image.draw_rect(std::vector<double>{255, 255, 255}, 0, 0, 4, 4,
                        vips::VImage::option()->set("fill", true));
        image = image.copy();
        image.set("orientation", 6);
        const QString path = dir_.filePath("rotated.jpg");
        save_vips(image, path);

        const RasterImage decoded = decode_image(path);
        QCOMPARE(decoded.width(), 20);
        QCOMPARE(decoded.height(), 30);
        const QImage shown = to_display_rgb(decoded);
        QVERIFY(qGray(shown.pixel(18, 1)) > 200);
        QVERIFY(qGray(shown.pixel(1, 1)) < 50);
    }

    void decoded_pixels_do_not_depend_on_the_file() {
        // Overwriting or deleting the source must not change the image held.
        const QString path = dir_.filePath("transient.png");
        fixtures::write_vips(path, 64, 48, 3);
        const RasterImage image = decode_image(path);
        const QImage before = to_display_rgb(image);
        fixtures::write_bytes(path, QByteArray("overwritten"));
        QFile::remove(path);
        QCOMPARE(to_display_rgb(image), before);
    }

    void a_replaced_file_decodes_anew() {
        // Another program (or our own Save) replacing a file between two opens.
        const QString path = dir_.filePath("replaced.png");
        fixtures::write_vips(path, 40, 30, 3);
        QCOMPARE(decode_image(path).width(), 40);
        fixtures::write_vips(path, 25, 10, 1);
        const RasterImage again = decode_image(path);
        QCOMPARE(again.width(), 25);
        QCOMPARE(again.mode(), QStringLiteral("L"));
    }

    void huge_header_is_refused_before_decoding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png 100000 x 100000") << "huge.png" << png_header_only(100000, 100000);
        QTest::newRow("bmp 100000 x 100000") << "huge.bmp" << bmp_header_only(100000, 100000);
        QTest::newRow("png one over the limit") << "over.png" << png_header_only(10001, 10000);
        // Under the pixel limit, but longer than libvips can hold: once cut
        // down to a 9 × 1 image without a word.
        QTest::newRow("bmp too tall") << "tall.bmp" << bmp_header_only(9, 10'000'001);
        QTest::newRow("bmp too wide") << "wide.bmp" << bmp_header_only(10'000'001, 9);
        QTest::newRow("jpeg 2000 100000 x 100000") << "huge.jp2" << fixtures::jpeg2000_claiming(100000, 100000);
        // libheif refuses anything over 16384 a side on its own, with a
        // message about seeking; the program's own limit speaks first.
        const QByteArray avif = avif_claiming(dir_.filePath("small.avif"), 17000, 17000);
        if (!avif.isEmpty()) QTest::newRow("avif 17000 x 17000") << "huge.avif" << avif;
    }

    void huge_header_is_refused_before_decoding() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir_.filePath(name);
        fixtures::write_bytes(path, bytes);
        try {
            decode_image(path);
            QFAIL("a header beyond the pixel limit was accepted");
        } catch (const ImagingError& error) {
            QVERIFY2(error.message().contains(QLatin1String("too large")) ||
                         error.message().contains(QLatin1String("allocation")) ||
                         error.message().contains(QLatin1String("limit")),
                     qPrintable(error.message()));
        }
    }

    void unreadable_files_fail_with_readable_messages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");  // a part of the message

        fixtures::write_bytes(dir_.filePath("empty.png"), QByteArray());
        QTest::newRow("zero bytes") << "empty.png" << "empty";

        fixtures::write_vips(dir_.filePath("full.png"), 200, 200, 3);
        const QByteArray png = fixtures::read_bytes(dir_.filePath("full.png"));
        fixtures::write_bytes(dir_.filePath("truncated.png"), png.left(png.size() / 2));
        QTest::newRow("truncated png") << "truncated.png" << "";

        fixtures::write_vips(dir_.filePath("full.jpg"), 200, 200, 3);
        const QByteArray jpeg = fixtures::read_bytes(dir_.filePath("full.jpg"));
        fixtures::write_bytes(dir_.filePath("truncated.jpg"), jpeg.left(jpeg.size() / 2));
        QTest::newRow("truncated jpeg") << "truncated.jpg" << "";

        // A chunk claiming a gigabyte in a tiny file: refused at once, not
        // after libpng has tried to skip it.
        QByteArray huge_chunk = png.left(33);
        append_be32(huge_chunk, 0x40000000u);
        huge_chunk.append("tEXtComment");
        fixtures::write_bytes(dir_.filePath("huge-chunk.png"), huge_chunk);
        QTest::newRow("chunk beyond the end") << "huge-chunk.png" << "the file ends before the picture does (chunk tEXt claims";
        // The file ends inside or right after the next chunk's header: 8 to 11
        // bytes are left, the length and type but not the CRC. Still refused
        // by the chunk check (libpng would spend 15 s trying to skip it).
        for (int left = 8; left <= 11; ++left) {
            QByteArray cut = png.left(33);
            append_be32(cut, 0x7FFFFFF0u);
            cut.append(QByteArray("tEXtCom").left(left - 4));
            const QString name = QStringLiteral("header-only-%1.png").arg(left);
            fixtures::write_bytes(dir_.filePath(name), cut);
            QTest::addRow("chunk header, %d bytes left", left) << name << "the file ends before the picture does (chunk tEXt claims";
        }
        // A chunk type of bytes that are no letters is not shown at all.
        QByteArray odd_type = png.left(33);
        append_be32(odd_type, 0x40000000u);
        odd_type.append("\x7d\x26\x95\x1d", 4);
        fixtures::write_bytes(dir_.filePath("odd-type.png"), odd_type);
        QTest::newRow("odd chunk type")
            << "odd-type.png" << "the file ends before the picture does (a chunk claims 1073741828 bytes beyond the end of the file)";

        // Qt pads missing rows with blank ones: a 70-byte file claiming 50
        // megapixels once took seconds and 700 MB to show nothing.
        fixtures::write_bytes(dir_.filePath("lying.bmp"), bmp_header_only(6, 8388613));
        QTest::newRow("bmp claims 50 megapixels") << "lying.bmp" << "the file ends before the picture does (6 x 8388613 pixels need";
        QByteArray short_rows = bmp_header_only(4, 4).left(54);
        short_rows.append(QByteArray(4 * 12 - 1, '\x40'));  // one byte short of four 12-byte rows
        fixtures::write_bytes(dir_.filePath("short.bmp"), short_rows);
        QTest::newRow("bmp one byte short") << "short.bmp" << "the file ends before the picture does (4 x 4 pixels need 102 bytes, the file holds 101)";
        // libpng reports these causes only as warnings and then stops with a
        // generic error; the warning is what the user is told.
        QByteArray bad_depth = png_header_only(4, 4);
        bad_depth[24] = 3;  // bit depth 3 does not exist
        qToBigEndian<quint32>(crc32_of(bad_depth.mid(12, 17)), bad_depth.data() + 29);
        fixtures::write_bytes(dir_.filePath("bad-depth.png"), bad_depth);
        QTest::newRow("invalid bit depth") << "bad-depth.png" << "Invalid bit depth in IHDR";
        QByteArray bad_crc = png;
        const qsizetype idat = bad_crc.indexOf("IDAT");
        bad_crc[idat + 4 + qFromBigEndian<quint32>(bad_crc.constData() + idat - 4)] ^= 0x55;  // its CRC
        fixtures::write_bytes(dir_.filePath("bad-crc.png"), bad_crc);
        QTest::newRow("image data CRC") << "bad-crc.png" << "IDAT: CRC error";

        const QByteArray tiff = small_tiff({});
        fixtures::write_bytes(dir_.filePath("cut.tif"), tiff.left(tiff.size() - 2));
        QTest::newRow("tiff strip cut short") << "cut.tif" << "the file ends before the picture does (";

        fixtures::write_bytes(dir_.filePath("notes.png"), QByteArray("just some text, not an image\n"));
        QTest::newRow("text named .png") << "notes.png" << "cannot identify image file";

        // Formats libvips recognises but the program refuses on purpose: the
        // message names them. Only where this libvips has the loader.
        const struct {
            const char* loader;
            const char* name;
            QByteArray bytes;
            const char* expected;
        } refused[] = {
            {"svgload", "drawing.png",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>",
             "SVG files are not supported"},
            {"pdfload", "document.png", "%PDF-1.4\n", "PDF files are not supported"},
            {"fitsload", "sky.png", fits_header(), "FITS files are not supported"},
        };
        for (const auto& format : refused) {
            if (!vips_type_find("VipsOperation", format.loader)) continue;
            fixtures::write_bytes(dir_.filePath(format.name), format.bytes);
            QTest::newRow(format.expected) << format.name << format.expected;
        }

        QTest::newRow("missing file") << "never-written.png" << "never-written.png";

        if (geteuid() != 0) {
            fixtures::write_vips(dir_.filePath("secret.png"), 8, 8, 3);
            QFile::setPermissions(dir_.filePath("secret.png"), QFileDevice::Permissions());
            QTest::newRow("no read permission") << "secret.png" << "secret.png";
        }
    }

    void unreadable_files_fail_with_readable_messages() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        try {
            decode_image(dir_.filePath(name));
            QFAIL("an unreadable file decoded");
        } catch (const ImagingError& error) {
            const QString message = error.message();
            QVERIFY(!message.trimmed().isEmpty());
            QVERIFY2(message != QLatin1String("image operation failed"), qPrintable(name));
            QVERIFY2(message.contains(expected), qPrintable(message));
            // libvips's internal domains, the folder and percent-encoded
            // bytes never reach the user.
            QVERIFY2(!message.contains(QLatin1String("Vips")) && !message.contains(QLatin1String("load:")),
                     qPrintable(message));
            QVERIFY2(!message.contains(dir_.path()), qPrintable(message));
            QVERIFY2(!QRegularExpression(QStringLiteral("%[0-9A-F]{2}")).match(message).hasMatch(), qPrintable(message));
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(ImagingTest)
#include "test_imaging.moc"
