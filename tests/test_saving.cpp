// The encoders: every format written and read back, resolution and quality
// options, the modes each format refuses, icon entry sizes as Qt's own
// readers see them, metadata kept through a save, and writes that either
// complete or leave the old file alone.

#include "imaging/ImageDecoder.h"
#include "imaging/ImageEncoder.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/AtomicWrite.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/formats/IcnsWriter.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/ChildProcess.h"
#include "support/Fixtures.h"
#include "support/TmpfsMount.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <climits>
#include <cmath>
#include <cstring>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Fixtures in any mode: an uncompressed TIFF written byte by byte and read
// through the program's decoder. Qt writes only 8-bit grey and colour, so
// this is how CMYK, 16-bit, 32-bit and float images come about.

struct Layout {
    // Samples per pixel, alpha included; when alpha is set, the last band is the alpha band that
    // sample_value() and difference() single out.
    int bands;
    // Bits per sample: 8, 16 or 32. It picks how tiff_bytes() packs each sample and, for 16, the
    // full-scale value of 65535 instead of 255.
    int bits;
    int sample_format;  // TIFF SampleFormat: 1 unsigned, 2 signed, 3 float
    int photometric;    // 1 grey, 2 RGB, 5 CMYK
    // Whether the last band is alpha; it also adds the ExtraSamples field (tag 338) to the TIFF.
    bool alpha;
};

// Maps a mode name to its TIFF layout. For example, "LA;16" gives two unsigned 16-bit grey bands,
// the second of them alpha. A name missing from the table ends the whole run through qFatal, so a
// mistyped data row cannot quietly run with a default layout.
Layout layout_of(const QString& mode) {
    // Built once, on the first call, and shared by every later call.
    static const QMap<QString, Layout> layouts{
        {QStringLiteral("L"), {1, 8, 1, 1, false}},      {QStringLiteral("LA"), {2, 8, 1, 1, true}},
        {QStringLiteral("RGB"), {3, 8, 1, 2, false}},    {QStringLiteral("RGBA"), {4, 8, 1, 2, true}},
        {QStringLiteral("CMYK"), {4, 8, 1, 5, false}},   {QStringLiteral("I;16"), {1, 16, 1, 1, false}},
        {QStringLiteral("LA;16"), {2, 16, 1, 1, true}},  {QStringLiteral("RGB;16"), {3, 16, 1, 2, false}},
        {QStringLiteral("RGBA;16"), {4, 16, 1, 2, true}}, {QStringLiteral("CMYK;16"), {4, 16, 1, 5, false}},
        {QStringLiteral("I"), {1, 32, 2, 1, false}},     {QStringLiteral("F"), {1, 32, 3, 1, false}},
    };
    if (!layouts.contains(mode)) qFatal("no fixture layout for mode %s", qPrintable(mode));
    return layouts.value(mode);
}

// What the pixels look like: "pattern" differs from pixel to pixel (a
// misplaced row or byte shows), "smooth" is a gentle gradient that lossy
// encoders keep close, "few" has six colours and alpha that is either 0 or
// full, which a GIF stores exactly.
double sample_value(const QString& look, const Layout& layout, int x, int y, int band, int width, int height) {
    // Only the last band of a layout with alpha counts as alpha; every other band is colour or
    // grey.
    const bool alpha_band = layout.alpha && band == layout.bands - 1;
    // Full scale for the "few" and "smooth" looks: 65535 for 16-bit samples and 255 otherwise, the
    // 32-bit modes included.
    const double top = layout.bits == 16 ? 65535.0 : 255.0;
    // Alpha comes in 5-pixel blocks and is 0 where the block sum divides by 3. Colour is one of
    // six indices from 4-pixel cells. For colour 5 and band 2, 200 + 140 = 340, which wraps to 84,
    // so an 8-bit sample is 84.
    if (look == QLatin1String("few")) {
        if (alpha_band) return (x / 5 + y / 5) % 3 == 0 ? 0 : top;
        const int colour = (x / 4 + (y / 4) * 3) % 6;
        return std::fmod(colour * 40.0 + band * 70.0, 256.0) / 255.0 * top;
    }
    if (look == QLatin1String("smooth")) {
        // Needs width and height of at least 2, because the ramp divides by width − 1 and height −
        // 1. The largest value, in band 3 at the far corner, is 0.15 + 0.5 + 0.25 + 0.09 = 0.99 of
        // full scale, so it never clips.
        const double fraction = 0.15 + 0.5 * x / (width - 1) + 0.25 * y / (height - 1) + 0.03 * band;
        // Alpha runs from 0.6 to 0.9 of full scale and is never 0, so difference() compares every
        // band of a smooth image.
        return alpha_band ? top * (0.6 + 0.3 * x / (width - 1)) : fraction * top;
    }
    // Pattern alpha is full scale less at most 127, so it is never 0. An 8-bit sample stays
    // between 128 and 255.
    if (alpha_band) return top - (x + y) % 128;
    // Float samples step by fractions, so any rounding to whole numbers on the way through shows
    // as a difference.
    if (layout.sample_format == 3) return x * 0.37 + y * 1.3 + band;
    // Steps of 100003 per column reach values far past 16 bits, so a 32-bit image cut to fewer
    // bits shows. At x = 36 the value is about 3.6 million, still well inside qint32.
    if (layout.bits == 32) return x * 100003.0 + y * 7.0 + band;
    // Kept below 65536 so every value fits a 16-bit sample. For example, x = 1, y = 1, band 0
    // gives 1999 + 4001 = 6000.
    if (layout.bits == 16) return (x * 1999 + y * 4001 + band * 17) % 65536;
    // For example, x = 2, y = 1, band 1 gives 14 + 13 + 61 = 88.
    return (x * 7 + y * 13 + band * 61) % 256;
}

// Appends the values `repeat` times as little-endian 16-bit words. For example, shorts({8}, 3) is
// the six bytes of BitsPerSample for an RGB image.
QByteArray shorts(std::initializer_list<int> values, int repeat = 1) {
    QByteArray bytes;
    for (int i = 0; i < repeat; ++i) {
        for (const int value : values) append_le16(bytes, quint16(value));
    }
    return bytes;
}

// Writes a little-endian TIFF in this order: the 8-byte header, one IFD at offset 8, the field
// values too long to fit an entry, and then all pixels as one uncompressed strip. Each offset is
// worked out before any byte is written, so the pieces must be appended in exactly that order.
QByteArray tiff_bytes(const QString& mode, int width, int height, const QString& look) {
    const Layout layout = layout_of(mode);
    // Samples go row by row, then pixel by pixel, then band by band, which is the interleaved
    // order that PlanarConfiguration 1 (tag 284) declares.
    QByteArray pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int band = 0; band < layout.bands; ++band) {
                const double value = sample_value(look, layout, x, y, band, width, height);
                // A float sample is stored as its IEEE bit pattern, copied with memcpy.
                if (layout.sample_format == 3) {
                    const float real = float(value);
                    quint32 raw;
                    std::memcpy(&raw, &real, 4);
                    append_le32(pixels, raw);
                } else if (layout.bits == 32) {
                    // Goes through qint32 so that a signed value keeps its two's-complement bits.
                    append_le32(pixels, quint32(qint32(value)));
                } else if (layout.bits == 16) {
                    // Rounding matters for the "few" and "smooth" looks, which give fractions;
                    // pattern values are already whole.
                    append_le16(pixels, quint16(std::lround(value)));
                } else {
                    pixels.append(char(quint8(std::lround(value))));
                }
            }
        }
    }

    // One IFD entry. When `data` is 4 bytes or less it sits in the entry itself; otherwise the
    // entry holds the offset of `data`, which is stored after the IFD.
    struct Field {
        quint16 tag;
        quint16 type;  // 3 SHORT, 4 LONG
        quint32 count;
        QByteArray data;
    };
    // A field with a single LONG value, always 4 bytes and so always stored inline.
    auto long_field = [](quint16 tag, quint32 value) {
        QByteArray data;
        append_le32(data, value);
        return Field{tag, 4, 1, data};
    };
    // TIFF wants entries in ascending tag order: width, height, BitsPerSample, Compression 1
    // (none), Photometric, StripOffsets, SamplesPerPixel, RowsPerStrip, StripByteCounts and
    // PlanarConfiguration. RowsPerStrip equals the height, which makes a single strip.
    QList<Field> fields{
        long_field(256, quint32(width)),
        long_field(257, quint32(height)),
        {258, 3, quint32(layout.bands), shorts({layout.bits}, layout.bands)},
        {259, 3, 1, shorts({1})},
        {262, 3, 1, shorts({layout.photometric})},
        long_field(273, 0),  // strip offset, set below
        {277, 3, 1, shorts({layout.bands})},
        long_field(278, quint32(height)),
        long_field(279, quint32(pixels.size())),
        {284, 3, 1, shorts({1})},
    };
    // Tags 338 and 339 are appended after 284, so the entries stay in ascending order.
    if (layout.alpha) fields.append({338, 3, 1, shorts({2})});  // unassociated alpha
    fields.append({339, 3, quint32(layout.bands), shorts({layout.sample_format}, layout.bands)});

    // The IFD takes a 2-byte entry count, 12 bytes per entry and a 4-byte next-IFD offset. RGB has
    // 11 entries, so 2 + 132 + 4 = 138 bytes.
    const quint32 ifd_bytes = 2 + 12 * quint32(fields.size()) + 4;
    // Only per-band fields of three or more bands exceed 4 bytes. For RGB, BitsPerSample and
    // SampleFormat add 6 bytes each, while two-band modes still fit inline.
    quint32 extra_bytes = 0;
    for (const Field& field : fields) {
        if (field.data.size() > 4) extra_bytes += quint32(field.data.size());
    }
    // For RGB, 8 + 138 + 12 = 158, so the pixels start at byte 158.
    const quint32 pixel_offset = 8 + ifd_bytes + extra_bytes;
    // Index 5 is the StripOffsets entry in the list above. Its new value is still 4 bytes, so the
    // sizes already added up stay right.
    fields[5] = long_field(273, pixel_offset);

    // "II" marks little-endian, 42 is the TIFF magic number, and 8 is the offset of the first IFD.
    QByteArray file("II");
    append_le16(file, 42);
    append_le32(file, 8);
    QByteArray extra;
    append_le16(file, quint16(fields.size()));
    for (const Field& field : fields) {
        append_le16(file, field.tag);
        append_le16(file, field.type);
        append_le32(file, field.count);
        // Short values are padded with zeros to the 4-byte value slot.
        if (field.data.size() <= 4) {
            file.append(field.data.leftJustified(4, '\0'));
        } else {
            // Out-of-line data is numbered in the same order it was summed, so it ends exactly at
            // pixel_offset.
            append_le32(file, 8 + ifd_bytes + quint32(extra.size()));
            extra.append(field.data);
        }
    }
    append_le32(file, 0);  // no further IFD
    file.append(extra);
    file.append(pixels);
    return file;
}

// An image of `mode` as the decoder gives it.
RasterImage image_in_mode(const QString& mode, int width, int height, const QString& look = QStringLiteral("pattern")) {
    // The temporary folder and the fixture file in it are removed when this function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.tif"));
    fixtures::write_bytes(path, tiff_bytes(mode, width, height, look));
    RasterImage image = decode_image(path);
    // Each test then works in the mode it names, not in whatever mode the decoder would pick for
    // that layout.
    if (image.mode() != mode) qFatal("fixture came out as %s, not %s", qPrintable(image.mode()), qPrintable(mode));
    return image;
}

// A single flat colour made through Qt, used where only the entry sizes and one colour matter.
RasterImage solid_rgb(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return raster_from_qimage(image);
}

// Noise does not compress, so its files grow with the image in every format.
RasterImage noise_rgb(int width, int height) {
    QImage noise(width, height, QImage::Format_RGB888);
    // A fixed seed gives the same noise, and so the same file sizes, on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        uchar* line = noise.scanLine(y);
        // An RGB888 line holds width × 3 bytes; any padding at the end of the scan line is left
        // alone.
        for (int x = 0; x < noise.width() * 3; ++x) line[x] = uchar(random.bounded(256));
    }
    return raster_from_qimage(noise);
}

// The smallest square of noise whose file named `file` takes at least
// `min_bytes`, measured by writing it into `scratch`.
std::pair<RasterImage, qint64> noise_file_of_at_least(const QString& file, qint64 min_bytes, const QString& scratch) {
    // The same scratch file is written over on each try.
    const QString path = scratch + QLatin1Char('/') + file;
    // The side grows by at least 4 pixels or an eighth: 16, 20, 24, 28, 32, 36, 40, 45, 50 and so
    // on. Past 1024 the loop stops whether or not the size was reached, and the caller checks the
    // byte count it gets back.
    for (int side = 16;; side += std::max(4, side / 8)) {
        const RasterImage image = noise_rgb(side, side);
        encode_image(image, path);
        const qint64 bytes = QFileInfo(path).size();
        if (bytes >= min_bytes || side >= 1024) return {image, bytes};
    }
}

// ---------------------------------------------------------------------------

struct Difference {
    // Mean and largest absolute difference over the samples compared.
    double mean = 0;
    double max = 0;
};

// Sample differences of two images of one mode and size. Where the first
// image is fully transparent only the alpha is compared: the colour under
// a transparent pixel is nothing anyone can see, and GIF and lossy WebP
// do not keep it.
Difference difference(const RasterImage& a, const RasterImage& b) {
    const std::vector<double> first = pixel_samples(a);
    const std::vector<double> second = pixel_samples(b);
    // A difference in sample count means another mode or size, so the result is made to exceed
    // every tolerance.
    if (first.size() != second.size()) return {1e9, 1e9};
    // Samples per pixel: for a 37 × 23 RGBA image, 3404 samples over 851 pixels gives 4.
    const size_t bands = first.size() / (size_t(a.width()) * a.height());
    Difference result;
    size_t compared = 0;
    for (size_t pixel = 0; pixel < first.size(); pixel += bands) {
        // Only the first image's alpha decides what counts as hidden, so an encoder that changes
        // alpha still shows up.
        const bool hidden = a.has_alpha() && first[pixel + bands - 1] == 0;
        // A hidden pixel compares only its alpha band, the last one.
        for (size_t band = hidden ? bands - 1 : 0; band < bands; ++band) {
            const double delta = std::abs(first[pixel + band] - second[pixel + band]);
            result.mean += delta;
            result.max = std::max(result.max, delta);
            ++compared;
        }
    }
    result.mean /= double(compared);
    return result;
}

// Hidden entries are listed too, so a leftover temporary whose name starts with a dot still shows
// up. Entries are sorted by name, so list comparisons do not depend on the order the folder
// returns them.
QStringList folder_entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Turns an ImagingError into its message. Other exceptions pass through, and work that returns
// normally gives the "(no failure)" marker that the tests compare against.
QString failure_of(const std::function<void()>& work) {
    try {
        work();
    } catch (const ImagingError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

// A JPEG of `width` × `height` whose EXIF block says "rotate 90° clockwise
// to view" (orientation 6).
QByteArray jpeg_with_orientation_6(int width, int height) {
    // Qt writes the plain JPEG that the EXIF block is then spliced into.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(fixtures::pattern(width, height));

    // "MM" is big-endian byte order and "\0*" is 42, the TIFF magic number.
    QByteArray tiff("MM\0*", 4);
    tiff.append(QByteArray::fromHex("00000008"));          // IFD0 at offset 8
    tiff.append(QByteArray::fromHex("0001"));              // one entry
    // Tag 0x0112 (Orientation), type 3 (SHORT), count 1, with the value 6 in the first two bytes
    // of the value field.
    tiff.append(QByteArray::fromHex("011200030000000100060000"));  // Orientation SHORT 6
    tiff.append(QByteArray::fromHex("00000000"));          // no IFD1
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // The segment length counts its own two length bytes, the 6-byte "Exif\0\0" and the 26-byte
    // TIFF block, which makes 34.
    const quint16 length = quint16(2 + 6 + tiff.size());
    app1.append(char(length >> 8)).append(char(length & 0xff)).append("Exif\0\0", 6).append(tiff);

    // After SOI and the JFIF APP0 segment.
    const int app0_length = (quint8(jpeg[4]) << 8) | quint8(jpeg[5]);
    // The APP0 length at bytes 4–5 includes its own two bytes, so 4 + length is the first byte
    // after APP0. This works only when Qt's output begins with SOI and APP0.
    jpeg.insert(4 + app0_length, app1);
    return jpeg;
}

// The inverse of icns_pack_channel(), written from the format's definition.
QByteArray icns_unpack(const QByteArray& packed) {
    // A control byte below 0x80 is followed by control + 1 literal bytes. Any other control byte
    // repeats the next byte control − 125 times, so 0x80 means 3 copies and 0xFF means 130.
    QByteArray out;
    for (int i = 0; i < packed.size();) {
        const int control = quint8(packed[i++]);
        if (control < 0x80) {
            out.append(packed.mid(i, control + 1));
            i += control + 1;
        } else {
            out.append(QByteArray(control - 125, packed[i++]));
        }
    }
    return out;
}

}  // namespace

// Each test slot runs once per row that its _data slot adds.
class TestSaving : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void round_trip_data();
    void round_trip();
    void format_by_name_or_extension_data();
    void format_by_name_or_extension();
    void resolution_written_data();
    void resolution_written();
    void quality_reaches_encoder_data();
    void quality_reaches_encoder();
    void refusals_data();
    void refusals();
    void icon_entry_sizes_data();
    void icon_entry_sizes();
    void icns_packing_data();
    void icns_packing();
    void icc_profile_kept_data();
    void icc_profile_kept();
    void exif_kept_and_upright_data();
    void exif_kept_and_upright();
    void failed_write_keeps_old_file_data();
    void failed_write_keeps_old_file();
    void full_disk_keeps_old_file_data();
    void full_disk_keeps_old_file();
    void permissions_kept();
    void new_files_follow_the_umask_data();
    void new_files_follow_the_umask();
    void saves_leave_the_umask_alone();
    void protected_targets_data();
    void protected_targets();
    void longest_names_are_saved_over_data();
    void longest_names_are_saved_over();
};

void TestSaving::round_trip_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("look");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("quality");     // 0: the encoder's default
    QTest::addColumn<double>("mean_error");  // 0: every sample exact

    // JPEG uses the smooth gradient because it is lossy, and a mean error of 2 is allowed at
    // quality 95.
    QTest::newRow("JPEG RGB") << "a.jpg" << "RGB" << "smooth" << 37 << 23 << 95 << 2.0;
    QTest::newRow("JPEG L") << "a.jpeg" << "L" << "smooth" << 37 << 23 << 95 << 2.0;
    QTest::newRow("JPEG CMYK") << "a.jpg" << "CMYK" << "smooth" << 37 << 23 << 95 << 2.0;
    QTest::newRow("PNG L") << "a.png" << "L" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG LA") << "a.png" << "LA" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG RGB") << "a.png" << "RGB" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG RGBA") << "a.png" << "RGBA" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG I;16") << "a.png" << "I;16" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG LA;16") << "a.png" << "LA;16" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG RGB;16") << "a.png" << "RGB;16" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("PNG RGBA;16") << "a.png" << "RGBA;16" << "pattern" << 37 << 23 << 0 << 0.0;
    // GIF is tested with the "few" look: six colours and on-or-off alpha fit its palette exactly.
    QTest::newRow("GIF RGBA") << "a.gif" << "RGBA" << "few" << 37 << 23 << 0 << 0.0;
    QTest::newRow("BMP L") << "a.bmp" << "L" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("BMP RGB") << "a.bmp" << "RGB" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("BMP RGBA") << "a.bmp" << "RGBA" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF L") << "a.tif" << "L" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF LA") << "a.tiff" << "LA" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF RGB") << "a.tif" << "RGB" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF RGBA") << "a.tif" << "RGBA" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF CMYK") << "a.tif" << "CMYK" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF CMYK;16") << "a.tif" << "CMYK;16" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF I;16") << "a.tif" << "I;16" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF RGB;16") << "a.tif" << "RGB;16" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF I") << "a.tif" << "I" << "pattern" << 37 << 23 << 0 << 0.0;
    QTest::newRow("TIFF F") << "a.tif" << "F" << "pattern" << 37 << 23 << 0 << 0.0;
    // With quality 0 the encoder's own default applies, which is looser here than quality 95.
    QTest::newRow("WEBP RGB default quality") << "a.webp" << "RGB" << "smooth" << 37 << 23 << 0 << 3.0;
    QTest::newRow("WEBP RGBA") << "a.webp" << "RGBA" << "smooth" << 37 << 23 << 95 << 2.0;
    // An icon's first entry is the image itself when it is square and at
    // most 256 (ICO) or one of the entry sizes (ICNS), so it is exact.
    QTest::newRow("ICO RGBA") << "a.ico" << "RGBA" << "pattern" << 40 << 40 << 0 << 0.0;
    // 64 is one of the ICNS entry sizes, so the first entry is the image unscaled.
    QTest::newRow("ICNS RGBA") << "a.icns" << "RGBA" << "pattern" << 64 << 64 << 0 << 0.0;
}

// Builds the source through a TIFF in the named mode, saves it, and reads it back. Size and mode
// must survive the round trip. Exact rows require a largest difference of 0, while lossy rows are
// held to their mean error.
void TestSaving::round_trip() {
    QFETCH(QString, file);
    QFETCH(QString, mode);
    QFETCH(QString, look);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, quality);
    QFETCH(double, mean_error);

    const RasterImage source = image_in_mode(mode, width, height, look);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    EncodeOptions options;
    // A quality of 0 in the data leaves the option unset, so the encoder's default is used.
    if (quality) options.quality = quality;
    encode_image(source, path, options);

    const RasterImage back = decode_image(path);
    QCOMPARE(back.width(), width);
    QCOMPARE(back.height(), height);
    QCOMPARE(back.mode(), mode);
    const Difference found = difference(source, back);
    if (mean_error == 0) {
        // An exact row must match in every sample, not just on average.
        QCOMPARE(found.max, 0.0);
    } else {
        QVERIFY2(found.mean <= mean_error, qPrintable(QStringLiteral("mean error %1").arg(found.mean)));
    }
}

void TestSaving::format_by_name_or_extension_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");  // empty: by extension
    QTest::addColumn<QString>("decoded_as");

    QTest::newRow("upper-case extension") << "PHOTO.JPG" << "" << "JPEG";
    QTest::newRow("mixed-case extension") << "scan.Tif" << "" << "TIFF";
    QTest::newRow("last suffix counts") << "icon.png.ico" << "" << "ICO";
    // ".bin" stands for no format, so in these rows only the name can choose the format.
    for (const char* name : {"JPEG", "PNG", "GIF", "BMP", "TIFF", "ICO", "ICNS", "WEBP"}) {
        QTest::newRow(qPrintable(QStringLiteral("named %1").arg(QLatin1String(name))))
            << "picture.bin" << name << name;
    }
    // The name GIF must win over the ".png" extension.
    QTest::newRow("name beats extension") << "picture.png" << "GIF" << "GIF";
}

void TestSaving::format_by_name_or_extension() {
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, decoded_as);

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    const RasterImage image = image_in_mode(QStringLiteral("RGB"), 20, 20);
    if (format.isEmpty()) encode_image(image, path);
    else encode_image_as(image, path, format);
    // A missing format reads back as an empty string, which matches no row, so that case fails.
    QCOMPARE(decode_image(path).format().value_or(QString()), decoded_as);
}

void TestSaving::resolution_written_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("dpi_x");  // 0: no resolution given
    QTest::addColumn<double>("dpi_y");
    QTest::addColumn<int>("read_x");
    QTest::addColumn<int>("read_y");

    QTest::newRow("PNG 300") << "a.png" << "RGB" << 300.0 << 300.0 << 300 << 300;
    QTest::newRow("JPEG 300") << "a.jpg" << "RGB" << 300.0 << 300.0 << 300 << 300;
    QTest::newRow("TIFF 300") << "a.tif" << "RGB" << 300.0 << 300.0 << 300 << 300;
    QTest::newRow("BMP 300") << "a.bmp" << "RGB" << 300.0 << 300.0 << 300 << 300;
    QTest::newRow("BMP RGBA 300") << "a.bmp" << "RGBA" << 300.0 << 300.0 << 300 << 300;
    QTest::newRow("PNG 72 x 150") << "a.png" << "RGB" << 72.0 << 150.0 << 72 << 150;
    QTest::newRow("JPEG 96 x 600") << "a.jpg" << "RGB" << 96.0 << 600.0 << 96 << 600;
    QTest::newRow("TIFF 1200 x 144") << "a.tif" << "L" << 1200.0 << 144.0 << 1200 << 144;
    // Formats that always carry resolution fields get the program's 72 × 72
    // for "none", not libvips's 1 pixel per millimetre.
    QTest::newRow("PNG none") << "a.png" << "RGB" << 0.0 << 0.0 << 72 << 72;
    QTest::newRow("JPEG none") << "a.jpg" << "RGB" << 0.0 << 0.0 << 72 << 72;
    QTest::newRow("TIFF none") << "a.tif" << "RGB" << 0.0 << 0.0 << 72 << 72;
    QTest::newRow("BMP none") << "a.bmp" << "RGB" << 0.0 << 0.0 << 72 << 72;
}

void TestSaving::resolution_written() {
    QFETCH(QString, file);
    QFETCH(QString, mode);
    QFETCH(double, dpi_x);
    QFETCH(double, dpi_y);
    QFETCH(int, read_x);
    QFETCH(int, read_y);

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    EncodeOptions options;
    // The resolution is set only when a width dpi is given; the height dpi comes with it.
    if (dpi_x > 0) options.dpi = Resolution{dpi_x, dpi_y};
    encode_image(image_in_mode(mode, 30, 20), path, options);

    const std::optional<Resolution> read = decode_image(path).dpi();
    QVERIFY(read.has_value());
    // Stored units need not give whole dpi. PNG keeps whole pixels per metre, so 300 dpi is stored
    // as 11811 and reads back as about 299.9994, which rounds to 300.
    QCOMPARE(int(std::nearbyint(read->x)), read_x);
    QCOMPARE(int(std::nearbyint(read->y)), read_y);
}

void TestSaving::quality_reaches_encoder_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("JPEG") << "a.jpg";
    QTest::newRow("WEBP") << "a.webp";
}

void TestSaving::quality_reaches_encoder() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const RasterImage image = image_in_mode(QStringLiteral("RGB"), 120, 80);
    // Each quality gets its own file, for example "10a.jpg" and "95a.jpg", so the two sizes can be
    // compared.
    auto size_at = [&](int quality) {
        const QString path = dir.filePath(QString::number(quality) + file);
        // The aggregate sets no resolution and then the quality, following the member order of
        // EncodeOptions.
        encode_image(image, path, EncodeOptions{std::nullopt, quality});
        return QFileInfo(path).size();
    };
    // A lower quality must give a smaller file, which shows the option reached the encoder.
    QVERIFY(size_at(10) < size_at(95));
}

void TestSaving::refusals_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");  // empty: by extension
    QTest::addColumn<int>("quality");     // -1: none given
    QTest::addColumn<QString>("message");

    QTest::newRow("RGBA to JPEG") << "RGBA" << "a.jpg" << "" << -1 << "cannot write mode RGBA as JPEG";
    QTest::newRow("LA to JPEG") << "LA" << "a.jpeg" << "" << -1 << "cannot write mode LA as JPEG";
    QTest::newRow("RGB;16 to JPEG") << "RGB;16" << "a.jpg" << "" << -1 << "cannot write mode RGB;16 as JPEG";
    QTest::newRow("I to JPEG") << "I" << "a.jpg" << "" << -1 << "cannot write mode I as JPEG";
    QTest::newRow("CMYK to PNG") << "CMYK" << "a.png" << "" << -1 << "cannot write mode CMYK as PNG";
    QTest::newRow("F to PNG") << "F" << "a.png" << "" << -1 << "cannot write mode F as PNG";
    QTest::newRow("CMYK to GIF") << "CMYK" << "a.gif" << "" << -1 << "cannot write mode CMYK as GIF";
    QTest::newRow("I;16 to GIF") << "I;16" << "a.gif" << "" << -1 << "cannot write mode I;16 as GIF";
    QTest::newRow("CMYK to BMP") << "CMYK" << "a.bmp" << "" << -1 << "cannot write mode CMYK as BMP";
    QTest::newRow("RGBA;16 to BMP") << "RGBA;16" << "a.bmp" << "" << -1 << "cannot write mode RGBA;16 as BMP";
    QTest::newRow("CMYK to WEBP") << "CMYK" << "a.webp" << "" << -1 << "cannot write mode CMYK as WEBP";
    QTest::newRow("RGB;16 to WEBP") << "RGB;16" << "a.webp" << "" << -1 << "cannot write mode RGB;16 as WEBP";
    QTest::newRow("CMYK to ICO") << "CMYK" << "a.ico" << "" << -1 << "cannot write mode CMYK as ICO";
    QTest::newRow("I;16 to ICNS") << "I;16" << "a.icns" << "" << -1 << "cannot write mode I;16 as ICNS";
    QTest::newRow("named format, other extension") << "RGBA" << "a.png" << "JPEG" << -1
                                                   << "cannot write mode RGBA as JPEG";
    QTest::newRow("unknown extension") << "RGB" << "a.xyz" << "" << -1 << "unknown file extension: .xyz";
    QTest::newRow("unknown extension, capitals") << "RGB" << "A.XYZ" << "" << -1 << "unknown file extension: .xyz";
    QTest::newRow("no extension") << "RGB" << "picture" << "" << -1 << "unknown file extension: (none)";
    QTest::newRow("unknown format name") << "RGB" << "a.png" << "PCX" << -1 << "unknown image format: PCX";
    // Quality 0 is passed to the encoder, not left unset, so it reaches the range check.
    QTest::newRow("quality 0") << "RGB" << "a.jpg" << "" << 0 << "quality must be from 1 to 100, not 0";
    QTest::newRow("quality 101") << "RGB" << "a.webp" << "" << 101 << "quality must be from 1 to 100, not 101";
}

void TestSaving::refusals() {
    QFETCH(QString, mode);
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(int, quality);
    QFETCH(QString, message);

    // 16 × 16 is enough, since each of these rows must fail before any pixels are written.
    const RasterImage image = image_in_mode(mode, 16, 16);
    EncodeOptions options;
    // -1 leaves the quality unset; 0 and 101 are set, so the range check sees them.
    if (quality >= 0) options.quality = quality;
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QCOMPARE(failure_of([&] {
                 if (format.isEmpty()) encode_image(image, path, options);
                 else encode_image_as(image, path, format, options);
             }),
             message);
    // A refused save leaves nothing behind: no target file and no temporary file.
    QCOMPARE(folder_entries(dir.path()), QStringList());
}

void TestSaving::icon_entry_sizes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("sizes");  // largest first

    QTest::newRow("ICO 1000 x 1000") << "a.ico" << 1000 << 1000 << QList<int>{256, 128, 64, 48, 32, 24, 16};
    // An ICO entry may be any square up to 256, so 100 is kept as its own first entry.
    QTest::newRow("ICO 100 x 100") << "a.ico" << 100 << 100 << QList<int>{100, 64, 48, 32, 24, 16};
    QTest::newRow("ICO 300 x 200") << "a.ico" << 300 << 200 << QList<int>{256, 128, 64, 48, 32, 24, 16};
    // A non-square image smaller than every standard size gives one entry as big as its longer
    // side.
    QTest::newRow("ICO 10 x 6") << "a.ico" << 10 << 6 << QList<int>{10};
    QTest::newRow("ICNS 1000 x 1000") << "a.icns" << 1000 << 1000 << QList<int>{512, 256, 128, 64, 48, 32, 16};
    // ICNS has only fixed sizes, so a 100-pixel image starts at 64.
    QTest::newRow("ICNS 100 x 100") << "a.icns" << 100 << 100 << QList<int>{64, 48, 32, 16};
    QTest::newRow("ICNS 300 x 200") << "a.icns" << 300 << 200 << QList<int>{256, 128, 64, 48, 32, 16};
    QTest::newRow("ICNS 1024 x 1024") << "a.icns" << 1024 << 1024
                                      << QList<int>{1024, 512, 256, 128, 64, 48, 32, 16};
    // Padded up to the smallest ICNS size, 16.
    QTest::newRow("ICNS 10 x 6") << "a.icns" << 10 << 6 << QList<int>{16};
}

void TestSaving::icon_entry_sizes() {
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<int>, sizes);

    // A flat colour survives the scaling of every entry unchanged, so the centre pixel can be
    // checked exactly.
    const QColor colour(10, 200, 30);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    encode_image(solid_rgb(width, height, colour), path);

    QImageReader reader(path);
    // Qt's reader must find exactly as many entries as the row lists.
    QCOMPARE(reader.imageCount(), sizes.size());
    QList<int> found;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage frame = reader.read();
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(frame.width(), frame.height());
        found.append(frame.width());
        // Every entry shows the picture; a non-square one is centred on a
        // transparent square.
        const int side = frame.width();
        QCOMPARE(frame.pixelColor(side / 2, side / 2), colour);
        // In a padded entry the corner lies outside the centred picture. For 300 × 200 at side 16,
        // the picture is about 10.7 rows tall, so row 0 stays transparent.
        if (width != height) QCOMPARE(qAlpha(frame.pixel(0, 0)), 0);
    }
    // The largest entry comes first, where a plain reader looks.
    QCOMPARE(found.first(), sizes.first());
    std::sort(found.begin(), found.end(), std::greater<int>());
    QCOMPARE(found, sizes);
}

void TestSaving::icns_packing_data() {
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<int>("largest_packed");

    QByteArray alternating;
    for (int i = 0; i < 300; ++i) alternating.append(char(i % 2 ? 0x10 : 0xF0));
    QByteArray pairs;
    for (int i = 0; i < 100; ++i) pairs.append(QByteArray(2, char(i)));
    QByteArray mixed = QByteArray("abc") + QByteArray(3, 'x') + QByteArray("de") + QByteArray(131, 'y') + "z";

    // Runs hold at most 130 bytes: 2304 bytes need 18 runs of 2 bytes each.
    QTest::newRow("one value, 48 x 48") << QByteArray(2304, char(0x80)) << 2 * 18;
    // Literal blocks hold at most 128 bytes: 128 + 128 + 44 take three control bytes.
    QTest::newRow("no runs, past 128 literals") << alternating << 300 + 3;
    // A run of two saves nothing, so 200 bytes go as two literal blocks (128 + 72).
    QTest::newRow("runs of two stay literal") << pairs << 200 + 2;
    QTest::newRow("longest run") << QByteArray(130, 'q') << 2;
    // 130 bytes go as one run and the last byte as a one-byte literal: 2 + 2.
    QTest::newRow("one past the longest run") << QByteArray(131, 'q') << 4;
    // "abc" as a literal (4 bytes), "xxx" as a run (2), "de" as a literal (3), 130 y's as a run
    // (2), then "yz" as a literal (3): 14 in all.
    QTest::newRow("runs between literals") << mixed << 14;
    QTest::newRow("single byte") << QByteArray(1, 'k') << 2;
}

void TestSaving::icns_packing() {
    QFETCH(QByteArray, channel);
    QFETCH(int, largest_packed);
    // The packed data must unpack to the channel exactly and be no larger than the bound for its
    // row.
    const QByteArray packed = icns_pack_channel(channel);
    QCOMPARE(icns_unpack(packed), channel);
    QVERIFY2(packed.size() <= largest_packed, qPrintable(QString::number(packed.size())));
}

void TestSaving::icc_profile_kept_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("JPEG") << "b.jpg";
    QTest::newRow("PNG") << "b.png";
    QTest::newRow("TIFF") << "b.tif";
    QTest::newRow("WEBP") << "b.webp";
}

void TestSaving::icc_profile_kept() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    // Qt's TIFF writer embeds the colour space's profile; ours then makes
    // the JPEG with an embedded profile that a save starts from.
    QImage picture = fixtures::pattern(40, 30);
    // Adobe RGB gives a profile that is not plain sRGB, so a lost or replaced profile shows as
    // different bytes.
    picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QString tiff = dir.filePath(QStringLiteral("source.tif"));
    fixtures::write_qimage(tiff, picture, "tiff");
    // The profile as the decoder reads it from the TIFF is the reference for every later check.
    const QByteArray profile = embedded_icc_profile(decode_image(tiff));
    QVERIFY(!profile.isEmpty());
    const QString jpeg = dir.filePath(QStringLiteral("source.jpg"));
    encode_image(decode_image(tiff), jpeg);
    const RasterImage opened = decode_image(jpeg);
    // The JPEG must carry the same profile bytes, so each row starts from a file with an embedded
    // profile.
    QCOMPARE(embedded_icc_profile(opened), profile);

    const QString path = dir.filePath(file);
    encode_image(opened, path);
    // The profile must come through the save byte for byte.
    QCOMPARE(embedded_icc_profile(decode_image(path)), profile);
}

void TestSaving::exif_kept_and_upright_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("keeps_exif");
    QTest::newRow("JPEG") << "b.jpg" << true;
    QTest::newRow("PNG") << "b.png" << true;
    QTest::newRow("WEBP") << "b.webp" << true;
    // libvips's TIFF saver writes no EXIF block; the orientation still must
    // not come back.
    QTest::newRow("TIFF") << "b.tif" << false;
}

void TestSaving::exif_kept_and_upright() {
    QFETCH(QString, file);
    QFETCH(bool, keeps_exif);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("sideways.jpg"));
    // The pixels are stored 40 wide and 20 high, to be viewed after a quarter turn.
    fixtures::write_bytes(source, jpeg_with_orientation_6(40, 20));
    const RasterImage opened = decode_image(source);
    // Turned upright by the decoder: the fixture does say "orientation 6".
    QCOMPARE(opened.width(), 20);
    QCOMPARE(opened.height(), 40);
    // The opened image still carries its EXIF block, so the save has one to keep.
    QVERIFY(!embedded_exif(opened).isEmpty());

    const QString path = dir.filePath(file);
    encode_image(opened, path);
    const RasterImage back = decode_image(path);
    // A file still claiming orientation 6 would be turned a second time.
    QCOMPARE(back.width(), 20);
    QCOMPARE(back.height(), 40);
    // EXIF is expected only from formats that keep it; TIFF rows expect none.
    QCOMPARE(!embedded_exif(back).isEmpty(), keeps_exif);
}

void TestSaving::failed_write_keeps_old_file_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("encoder refuses the mode") << "refusal";
    QTest::newRow("folder cannot be written") << "read-only";
    QTest::newRow("disk full") << "full";
}

// Writes a first file, then makes a second save fail for the row's cause. The old bytes must stay
// and nothing may be left beside them.
void TestSaving::failed_write_keeps_old_file() {
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(folder));

    std::optional<TmpfsMount> mount;
    // A full disk always needs the small tmpfs. Read-only needs it only when running as root,
    // since permission bits do not stop root, while a read-only mount does.
    if (cause == QLatin1String("full") || (cause == QLatin1String("read-only") && geteuid() == 0)) {
        mount.emplace(folder, QByteArrayLiteral("size=64k"));
        if (!mount->mounted()) QSKIP("cannot mount a tmpfs here");
    }
    const QString path = folder + QStringLiteral("/old.png");
    // The old file is written before any fault is set up.
    encode_image(image_in_mode(QStringLiteral("RGB"), 8, 8), path);
    const QByteArray before = fixtures::read_bytes(path);
    QVERIFY(!before.isEmpty());

    // The read-only case saves this RGB image; the other causes replace it.
    RasterImage replacement = image_in_mode(QStringLiteral("RGB"), 8, 8);
    if (cause == QLatin1String("refusal")) {
        // CMYK is refused as PNG before anything is written.
        replacement = image_in_mode(QStringLiteral("CMYK"), 8, 8);
    } else if (cause == QLatin1String("read-only")) {
        // As root the mount is made read-only; otherwise the folder loses its write permission.
        if (mount) QVERIFY(mount->make_read_only());
        else QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // Far more than the 64 KiB the disk holds.
        replacement = noise_rgb(256, 256);
    }

    const QString error = failure_of([&] { encode_image(replacement, path); });
    // Write permission is given back before checking, so the folder can still be removed at the
    // end.
    if (!mount) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(error != QLatin1String("(no failure)"), "the write should have failed");
    if (cause != QLatin1String("refusal")) {
        // A read-only file system refuses the file itself; a folder of ours
        // without write permission refuses the temporary file beside it.
        const QString expected = mount || cause == QLatin1String("full")
                                     ? QStringLiteral("cannot write old.png: ")
                                     : QStringLiteral("cannot create a file in %1: ").arg(folder);
        QVERIFY2(error.startsWith(expected), qPrintable(error));
    }
    // The old bytes are unchanged, and below, no temporary file is left next to them.
    QCOMPARE(fixtures::read_bytes(path), before);
    QCOMPARE(folder_entries(folder), QStringList{QStringLiteral("old.png")});
}

// A file system with 4 KiB left. Qt's buffered writer used to lose a small
// file's write error and replace the target with an empty or cut file; a
// file larger than its buffer failed, but with "Unknown error".
void TestSaving::full_disk_keeps_old_file_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("min_bytes");
    QTest::addColumn<qint64>("max_bytes");
    // Every writable format, once below and once above a write buffer's size.
    const QStringList files = {"a.png", "a.jpg", "a.gif", "a.bmp", "a.tif", "a.ico", "a.icns", "a.webp"};
    for (const QString& file : files) {
        // Small: more than the free space, less than a write buffer.
        QTest::addRow("%s small", qPrintable(file)) << file << qint64(6 * 1024) << qint64(15 * 1024);
        QTest::addRow("%s large", qPrintable(file)) << file << qint64(40 * 1024) << qint64(4 * 1024 * 1024);
    }
}

// The replacement is sized on the ordinary disk first, then saved over a small file on a nearly
// full tmpfs. The save must fail with the system's own reason, the old bytes must stay, and
// nothing may be left next to them.
void TestSaving::full_disk_keeps_old_file() {
    QFETCH(QString, file);
    QFETCH(qint64, min_bytes);
    QFETCH(qint64, max_bytes);
    QTemporaryDir dir;
    const auto [replacement, bytes] = noise_file_of_at_least(file, min_bytes, dir.path());
    // The noise file must fall within the row's size band, or the row would not test what it
    // names.
    QVERIFY2(bytes >= min_bytes && bytes <= max_bytes, qPrintable(QString::number(bytes)));

    const QString folder = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(folder));
    // Needs root to mount. Without a mount the test is skipped rather than run on a disk with
    // room.
    TmpfsMount disk(folder, QByteArrayLiteral("size=64k"));
    if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
    const QString path = folder + QLatin1Char('/') + file;
    const QByteArray before("the old file, which must survive");
    fixtures::write_bytes(path, before);
    // Leaves 4096 bytes free by adding a file named "filler", which the folder check below
    // expects.
    QVERIFY(disk.fill_leaving(4096));

    const QString error = failure_of([&] { encode_image(replacement, path); });
    // The message must name the real error, not a vague one.
    QCOMPARE(error, QStringLiteral("cannot write %1: No space left on device").arg(file));
    QCOMPARE(fixtures::read_bytes(path), before);
    // Sorted by name, the target comes before "filler" in every row.
    QCOMPARE(folder_entries(folder), (QStringList{file, QStringLiteral("filler")}));
}

// Saving over a file must keep its permissions. Each of two modes is set and then saved over, and
// the file must change while the group and other bits stay as they were.
void TestSaving::permissions_kept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.png"));
    encode_image(image_in_mode(QStringLiteral("RGB"), 8, 8), path);
    // Neither is what a new file gets (0644 under the usual umask, 0600 for
    // the temporary file).
    const QFile::Permissions group_reads = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    const QFile::Permissions group_writes = group_reads | QFile::WriteGroup | QFile::ReadOther;
    // The width grows with each save, so the bytes always change.
    int width = 12;
    for (const QFile::Permissions permissions : {group_reads, group_writes}) {
        QVERIFY(QFile::setPermissions(path, permissions));
        const QByteArray before = fixtures::read_bytes(path);
        encode_image(image_in_mode(QStringLiteral("RGB"), width++, 9), path);
        QVERIFY(fixtures::read_bytes(path) != before);
        // QFile's ReadUser, WriteUser and ExeUser flags describe the current user. Masking them
        // off leaves the owner, group and other bits to compare.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), permissions);
        // No temporary file may stay next to the target.
        QCOMPARE(folder_entries(dir.path()), QStringList{QStringLiteral("shared.png")});
    }
}

namespace {

// The process's umask while it lives, and the one before it again after,
// each noted for the saves as main() notes it at start-up.
class UmaskSet {
public:
    // umask() returns the old mask, which is kept so the destructor can put it back.
    explicit UmaskSet(mode_t mask) : before_(::umask(mask)) { note_process_umask(); }
    // Restores the old mask and notes it again, so later saves see the real mask.
    ~UmaskSet() {
        ::umask(before_);
        note_process_umask();
    }
    // Copying is deleted so the old mask is restored only once.
    UmaskSet(const UmaskSet&) = delete;
    UmaskSet& operator=(const UmaskSet&) = delete;

private:
    mode_t before_;
};

// The permissions of the file at `path`.
int mode_of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

// Creates files in `folder` one after another on a thread of its own, as
// another part of the program or a library might while a save runs, and
// counts those whose mode is not `expected`.
class FileCreator {
public:
    // thread_ is declared last, so the thread starts only after every other member is set up. The
    // constructor then waits until one file was made or the thread failed, so the saves that
    // follow overlap with its work.
    FileCreator(const QString& folder, int expected)
        : name_(QFile::encodeName(folder + QStringLiteral("/other"))), expected_(expected), thread_([this] { run(); }) {
        // Creating before the saves start, so that they overlap.
        while (created_.load() == 0 && failures_.load() == 0) std::this_thread::yield();
    }
    ~FileCreator() { stop(); }
    FileCreator(const FileCreator&) = delete;
    FileCreator& operator=(const FileCreator&) = delete;

    // Can be called twice, from the test and from the destructor: after the first join the thread
    // is no longer joinable.
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    int created() const { return created_.load(); }
    int wrong_modes() const { return wrong_.load(); }
    int failures() const { return failures_.load(); }

private:
    // Creates a file with O_EXCL and mode 0666, so the kernel applies the process's current umask.
    // Each file is removed before the next try, which lets O_EXCL succeed again. Any error ends
    // the loop and counts as a failure.
    void run() {
        while (running_.load()) {
            const int fd = ::open(name_.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0) {
                ++failures_;
                return;
            }
            struct stat info {};
            const bool seen = ::fstat(fd, &info) == 0;
            ::close(fd);
            ::unlink(name_.constData());
            if (!seen) {
                ++failures_;
                return;
            }
            // A mode other than the expected one means the umask was different at the moment the
            // file was made.
            if (int(info.st_mode & 07777) != expected_) ++wrong_;
            ++created_;
        }
    }

    const QByteArray name_;
    const int expected_;
    std::atomic<bool> running_{true};
    std::atomic<int> created_{0};
    std::atomic<int> wrong_{0};
    std::atomic<int> failures_{0};
    std::thread thread_;
};

}  // namespace

// A new file gets what the umask leaves of rw for everyone; a file saved
// over keeps its own permissions whatever the umask.
void TestSaving::new_files_follow_the_umask_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("existing");  // -1: a new file
    QTest::addColumn<int>("mode");
    // 0666 with 027 taken away is 0640.
    QTest::newRow("new file, umask 027") << 027 << -1 << 0640;
    QTest::newRow("new file, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new file, umask 077") << 077 << -1 << 0600;
    QTest::newRow("new file, umask 002") << 002 << -1 << 0664;
    // The file saved over keeps 0666, even though umask 027 would give a new file 0640.
    QTest::newRow("existing 0666, umask 027") << 027 << 0666 << 0666;
    QTest::newRow("existing 0600, umask 002") << 002 << 0600 << 0600;
}

// Sets the row's umask and saves a PNG. A new file must get 0666 less the mask, and an existing
// one must keep its own mode.
void TestSaving::new_files_follow_the_umask() {
    QFETCH(int, mask);
    QFETCH(int, existing);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    if (existing >= 0) {
        fixtures::write_bytes(path, QByteArrayLiteral("an older file"));
        // chmod after writing, since the write itself follows whatever the umask was then.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(existing)) == 0);
    }
    // Holds the mask until the end of the test, then restores the old one.
    const UmaskSet umask_set{mode_t(mask)};
    // What a program that never noted it reads instead.
    QCOMPARE(umask_in_process_status(), std::optional<mode_t>(mode_t(mask)));
    encode_image(image_in_mode(QStringLiteral("RGB"), 8, 8), path);
    // The saved file must be a readable image, not just a file with the right mode.
    QCOMPARE(decode_image(path).width(), 8);
    QCOMPARE(mode_of(path), mode);
    QCOMPARE(folder_entries(dir.path()), QStringList{QStringLiteral("picture.png")});
}

// Saves run on a thread of their own while the rest of the program goes
// on: a save that set the umask even for a moment would give a file made
// meanwhile elsewhere in the process the wrong permissions. Each save
// here makes a new file, the case that needs the umask.
void TestSaving::saves_leave_the_umask_alone() {
    // Many saves, so that some of them run at the same time as a file the other thread is making.
    constexpr int SAVES = 300;
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved"));
    const QString others = dir.filePath(QStringLiteral("others"));
    QVERIFY(QDir().mkdir(saved));
    QVERIFY(QDir().mkdir(others));
    const RasterImage image = image_in_mode(QStringLiteral("RGB"), 16, 16);
    // Under umask 027 every new file should get 0640.
    const UmaskSet umask_set(027);

    QStringList wrong;
    {
        FileCreator creator(others, 0640);
        for (int save = 0; save < SAVES; ++save) {
            const QString path = saved + QStringLiteral("/%1.png").arg(save);
            encode_image(image, path);
            // Collected, not failed at once, so one report shows every wrong mode.
            if (mode_of(path) != 0640) wrong << QStringLiteral("%1: %2").arg(path).arg(mode_of(path), 0, 8);
        }
        // The thread is stopped before its counts are read.
        creator.stop();
        QCOMPARE(creator.failures(), 0);
        QVERIFY(creator.created() > 0);
        QCOMPARE(creator.wrong_modes(), 0);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // The umask can be read only by setting it, so it is put back at once.
    const mode_t now = ::umask(0);
    ::umask(now);
    // Still 027 inside the UmaskSet's scope, so no save left a changed mask behind.
    QCOMPARE(int(now), 027);
}

namespace {

using child_process::NOBODY;
using child_process::NOGROUP;

// Runs `work` as the user nobody in a child process and gives back the
// failure's message, or "(no failure)". The file writer starts no threads.
QString failure_as_nobody(const std::function<void()>& work) {
    // Hands the failure message from the child process back to the caller.
    return child_process::run_as(true, [&] { return failure_of(work); });
}

}  // namespace

// Replacing a file by a rename needs only the folder's permission: the
// file's own must still decide, and a replaced file keeps its owner and
// group where the saver may give them. Needs root, to act as another user.
void TestSaving::protected_targets_data() {
    QTest::addColumn<bool>("as_root");
    QTest::addColumn<uint>("file_owner");
    QTest::addColumn<uint>("file_group");
    QTest::addColumn<int>("file_mode");
    QTest::addColumn<int>("folder_mode");  // the folder is root's
    QTest::addColumn<QString>("error");    // empty: replaced; "@" is the folder
    QTest::addColumn<uint>("owner_after");
    QTest::addColumn<uint>("group_after");
    // The folder would let anyone rename into it, so only the file's own read-only mode can refuse
    // the save.
    QTest::newRow("another's read-only file") << false << 0u << 0u << 0444 << 0777
                                              << "cannot write shared.png: Permission denied" << 0u << 0u;
    QTest::newRow("another's file, no write permission") << false << 0u << 0u << 0644 << 0777
                                                         << "cannot write shared.png: Permission denied" << 0u << 0u;
    // nobody owns the file, but cannot make the temporary file in root's 0755 folder.
    QTest::newRow("own file in a folder that takes no new file")
        << false << uint(NOBODY) << uint(NOGROUP) << 0644 << 0755 << "cannot create a file in @: Permission denied"
        << uint(NOBODY) << uint(NOGROUP);
    // nobody may write the file through its group. The replacement is nobody's, and it keeps the
    // old group.
    QTest::newRow("group-writable file: the group stays") << false << 0u << uint(NOGROUP) << 0664 << 0777 << ""
                                                          << uint(NOBODY) << uint(NOGROUP);
    // root replacing nobody's file must leave its owner and group as they were.
    QTest::newRow("root saves another's file: owner and group stay")
        << true << uint(NOBODY) << uint(NOGROUP) << 0640 << 0755 << "" << uint(NOBODY) << uint(NOGROUP);
}

// Sets up a folder and a file with the row's owner, group and modes, then replaces the file as
// root or as nobody. The result is either the row's message with the old bytes kept, or the new
// bytes in place. Ownership and mode are checked in both cases.
void TestSaving::protected_targets() {
    QFETCH(bool, as_root);
    QFETCH(uint, file_owner);
    QFETCH(uint, file_group);
    QFETCH(int, file_mode);
    QFETCH(int, folder_mode);
    QFETCH(QString, error);
    QFETCH(uint, owner_after);
    QFETCH(uint, group_after);
    if (::geteuid() != 0) QSKIP("needs root, to save as another user (root may write every file)");

    QTemporaryDir dir;
    // Widens the temporary folder to 0755 so nobody can reach the shared folder inside it.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);  // nobody may look inside
    const QString folder = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray folder_name = QFile::encodeName(folder);
    QVERIFY(::chmod(folder_name.constData(), mode_t(folder_mode)) == 0);
    const QString path = folder + QStringLiteral("/shared.png");
    encode_image(image_in_mode(QStringLiteral("RGB"), 8, 8), path);
    const QByteArray file_name = QFile::encodeName(path);
    // chmod comes after chown, so the mode in place is the one the row asks for.
    QVERIFY(::chown(file_name.constData(), uid_t(file_owner), gid_t(file_group)) == 0);
    QVERIFY(::chmod(file_name.constData(), mode_t(file_mode)) == 0);
    const QByteArray before = fixtures::read_bytes(path);

    const QByteArray other("a picture of another kind altogether");
    // Writes plain bytes through the file writer itself, without any image encoding.
    auto save = [&path, &other] { write_file_atomically(path, other); };
    const QString outcome = as_root ? failure_of(save) : failure_as_nobody(save);
    // An outcome starting with "(could not" is not the writer's message, so it must not end a row.
    QVERIFY(!outcome.startsWith(QLatin1String("(could not")));

    struct stat after {};
    QVERIFY(::stat(file_name.constData(), &after) == 0);
    if (error.isEmpty()) {
        QCOMPARE(outcome, QStringLiteral("(no failure)"));
        QCOMPARE(fixtures::read_bytes(path), other);
    } else {
        // "@" in the row's message stands for the shared folder's path.
        QCOMPARE(outcome, QString(error).replace(QLatin1Char('@'), folder));
        QCOMPARE(fixtures::read_bytes(path), before);
    }
    QCOMPARE(uint(after.st_uid), owner_after);
    QCOMPARE(uint(after.st_gid), group_after);
    // No row may change the mode, whether the save worked or not.
    QCOMPARE(int(after.st_mode & 07777), file_mode);
    // One entry only: no temporary file next to the target.
    QCOMPARE(folder_entries(folder), QStringList{QStringLiteral("shared.png")});
}

// The temporary file beside the target starts with a dot and ends with six
// random letters; names the file system holds up to its limit of 255 bytes
// still leave room for both, cut between characters.
void TestSaving::longest_names_are_saved_over_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");
    // 251 + 4 = 255 bytes, the most a name may have.
    QTest::newRow("ASCII, 255 bytes") << QString(251, QLatin1Char('a')) + QStringLiteral(".png") << 255;
    // 248 + 8 = 256 is more than 255, so even this name must be cut in the temporary file's name.
    QTest::newRow("ASCII, 248 bytes") << QString(244, QLatin1Char('a')) + QStringLiteral(".png") << 248;
    // é takes two bytes in UTF-8: 250 + 5 = 255.
    QTest::newRow("two-byte characters") << QString(125, QChar(0xe9)) + QStringLiteral("a.png") << 255;
    // € takes three bytes: 249 + 6 = 255.
    QTest::newRow("three-byte characters") << QString(83, QChar(0x20ac)) + QStringLiteral("ab.png") << 255;
    // The emoji takes four bytes: 248 + 7 = 255.
    QTest::newRow("four-byte characters") << QStringLiteral("😀").repeated(62) + QStringLiteral("abc.png") << 255;
    // 248 + 7 = 255, checked for the JPEG encoder as well.
    QTest::newRow("JPEG, 255 bytes") << QString(124, QChar(0xe9)) + QStringLiteral("abc.jpg") << 255;
    // 9 + 8 fits easily, so the whole name is copied.
    QTest::newRow("short name") << QStringLiteral("photo.png") << 9;
}

void TestSaving::longest_names_are_saved_over() {
    QFETCH(QString, name);
    QFETCH(int, bytes);
    const QByteArray encoded = QFile::encodeName(name);
    // Confirms the row's byte count, and with it that file names are encoded as UTF-8.
    QCOMPARE(encoded.size(), qsizetype(bytes));
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    encode_image(image_in_mode(QStringLiteral("RGB"), 8, 8), path);
    // The second save goes over the first, so the temporary file is made under the long name.
    encode_image(image_in_mode(QStringLiteral("RGB"), 12, 6), path);
    const RasterImage written = decode_image(path);
    QCOMPARE(QSize(written.width(), written.height()), QSize(12, 6));
    QCOMPARE(folder_entries(dir.path()), QStringList{name});

    // The temporary name: within the limit, whole characters, as much of
    // the target's name as fits.
    const QByteArray pattern = temporary_file_template(path);
    // Keeps only the temporary file's own name, without the folder.
    const QByteArray own = pattern.mid(pattern.lastIndexOf('/') + 1);
    QVERIFY2(own.size() <= NAME_MAX, own.constData());
    QVERIFY(own.startsWith('.'));
    QVERIFY(own.endsWith(".XXXXXX"));
    // Strips the leading dot and the trailing ".XXXXXX", which is 1 + 7 bytes.
    const QByteArray copied = own.mid(1, own.size() - 8);
    QVERIFY(encoded.startsWith(copied));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(copied);
    // A cut in the middle of a character would make this a decoding error.
    QVERIFY(!utf8.hasError());
    QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
    // A name of bytes + 8 ≤ 255 is copied whole. Otherwise at least 244 of the 247 bytes of room
    // are used: a 255-byte é name cuts at 246, the last whole character.
    if (bytes + 8 <= NAME_MAX) QCOMPARE(copied, encoded);
    else QVERIFY(copied.size() > NAME_MAX - 8 - 4);
}

// Builds main() for the TestSaving slots.
QTEST_MAIN(TestSaving)
#include "test_saving.moc"
