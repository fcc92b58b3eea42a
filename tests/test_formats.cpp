// The format readers: what the decoder reads from file headers besides the
// pixels (the JPEG quality and the compression of TIFF, BMP and WebP files),
// and readers that never trust a malformed header.

#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/BmpHeader.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/formats/CompressionScheme.h"
#include "imaging/formats/IsoBoxes.h"
#include "imaging/formats/JpegQuality.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Corpus.h"
#include "support/Fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <limits>
#include <vips/vips8>

namespace {

// Wraps `bytes` in a read-only QBuffer and hands that to `reader`, so readers that take an open
// device can be fed edited byte arrays. `bytes` is taken by value, so the buffer points at a copy
// that lives until `reader` returns; the result is whatever `reader` returns.
template <typename Reader>
auto read_bytes_with(Reader reader, QByteArray bytes) {
    // QBuffer keeps a pointer to `bytes`, not a copy, so the parameter must outlive every read.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return reader(buffer);
}

// Offset of the first DQT marker of a JPEG file.
qsizetype dqt_offset(const QByteArray& jpeg) { return jpeg.indexOf(QByteArray("\xFF\xDB", 2)); }

// `jpeg` with its first DQT segment rewritten with 16-bit entries.
QByteArray with_sixteen_bit_tables(const QByteArray& jpeg) {
    // Assumes a DQT marker is present; initTestCase checks this for jpeg_.
    const qsizetype at = dqt_offset(jpeg);
    // The big-endian length after the marker counts its own two bytes but not the marker.
    const int length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    // The tables alone: `length - 2` bytes starting after the length field.
    const QByteArray payload = jpeg.mid(at + 4, length - 2);
    QByteArray tables;
    // Each 8-bit table takes 65 bytes: one precision/id byte and 64 one-byte entries. A payload of
    // 130 bytes gives two tables, and a trailing partial table is dropped.
    for (qsizetype position = 0; position + 65 <= payload.size(); position += 65) {
        // High nibble 1 marks 16-bit precision; the low nibble keeps the table id.
        tables.append(char(0x10 | (payload[position] & 0x0F)));
        for (int k = 1; k <= 64; ++k) {
            // Each entry becomes big-endian with a zero high byte, so its value is unchanged and
            // the expected quality stays 90.
            tables.append('\0');
            tables.append(payload[position + k]);
        }
    }
    QByteArray segment("\xFF\xDB", 2);
    // New length is the tables plus the two length bytes, for example 2 × 129 + 2 = 260 for two
    // tables.
    segment.append(char((tables.size() + 2) >> 8));
    segment.append(char((tables.size() + 2) & 0xFF));
    segment.append(tables);
    QByteArray out = jpeg;
    // Replaces the marker, length and old payload (`length + 2` bytes from the marker) with the
    // rebuilt segment.
    out.replace(at, length + 2, segment);
    return out;
}

// A 4 × 2 eight-bit BMP whose pixels are run-length coded (two runs).
QByteArray rle8_bmp() {
    // RLE8 pairs: four pixels of index 0, end of line (0,0), four pixels of index 1, end of bitmap
    // (0,1).
    const QByteArray data("\x04\x00\x00\x00\x04\x01\x00\x01", 8);
    QByteArray out("BM");
    // File size: 14-byte file header, 40-byte info header, 8 bytes of palette and 8 of data, which
    // is 70.
    append_le32(out, quint32(14 + 40 + 8 + data.size()));
    append_le32(out, 0);
    // Pixel data starts after both headers and the two palette entries, at 62.
    append_le32(out, 14 + 40 + 8);
    append_le32(out, 40);
    append_le32(out, 4);
    // A positive height means the rows are stored bottom-up.
    append_le32(out, 2);
    append_le16(out, 1);
    append_le16(out, 8);
    // This field sits at file offset 30 (14 + 16), which bmp_compression_names overwrites.
    append_le32(out, 1);  // BI_RLE8
    append_le32(out, quint32(data.size()));
    append_le32(out, 0);
    append_le32(out, 0);
    // Two palette entries are used, matching the 8 palette bytes below.
    append_le32(out, 2);
    append_le32(out, 0);
    // Palette entries are blue, green, red, reserved, so the first is red and the second is blue.
    out.append("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // red, blue
    out.append(data);
    return out;
}

// A WebP whose one frame sits `depth` animation frames deep, each inside
// the one before: "RIFF", "WEBP", VP8X (animated, 1 × 1), ANIM, then the
// ANMF headers, all opened before any closes, around the 1 × 1 lossless
// bitstream chunk `vp8l`. libwebp accepts such files.
QByteArray nested_animation_frames(int depth, const QByteArray& vp8l) {
    // "WEBP" is counted in the RIFF size written below, so it belongs to the body.
    QByteArray body("WEBP");
    body.append("VP8X");
    // VP8X payload: 4 bytes of flags, then width − 1 and height − 1 in 3 bytes each.
    append_le32(body, 10);
    body.append("\x02\x00\x00\x00", 4);      // flags: animation
    body.append(QByteArray(6, '\0'));           // canvas 1 × 1, stored minus one
    body.append("ANIM");
    // ANIM payload: a 4-byte background colour and a 2-byte loop count, all zero here.
    append_le32(body, 6);
    body.append(QByteArray(6, '\0'));
    // ANMF frame header: X, Y, width − 1, height − 1 and duration in 3 bytes each, then 1 byte of
    // flags.
    constexpr quint32 frame_header = 16;
    for (int level = 0; level < depth; ++level) {
        body.append("ANMF");
        // Each ANMF size covers its own 16-byte frame header, every inner ANMF (8-byte chunk
        // header plus 16 bytes each) and the whole `vp8l` chunk. With depth 2 and a 30-byte
        // `vp8l`, the inner frame is 16 + 30 = 46 and the outer is 24 + 16 + 30 = 70, which is 16
        // + 8 + 46.
        append_le32(body, quint32(frame_header + 8) * quint32(depth - 1 - level) + frame_header + quint32(vp8l.size()));
        QByteArray frame(16, '\0');
        // Writes 100 into the low two bytes of the 3-byte duration field; the third byte stays
        // zero.
        qToLittleEndian<quint16>(100, frame.data() + 12);  // duration
        body.append(frame);
    }
    body.append(vp8l);
    QByteArray out("RIFF");
    // The RIFF size counts everything after the size field, "WEBP" included.
    append_le32(out, quint32(body.size()));
    return out + body;
}

// The bitstream chunk of a 1 × 1 lossless WebP written by libvips, padding
// included.
QByteArray one_pixel_vp8l(const QString& folder) {
    const QString path = folder + QStringLiteral("/one-pixel.webp");
    fixtures::write_vips(path, 1, 1, 3, QStringLiteral("[lossless]"));
    const QByteArray webp = fixtures::read_bytes(path);
    // First occurrence of the chunk id; an empty result makes the caller's startsWith check fail.
    const qsizetype at = webp.indexOf("VP8L");
    if (at < 0) return {};
    // The little-endian chunk size follows the four-byte id and excludes the 8-byte chunk header.
    const quint32 size = qFromLittleEndian<quint32>(webp.constData() + at + 4);
    // RIFF chunks pad odd sizes to even, so a size of 13 gives 8 + 13 + 1 = 22 bytes.
    return webp.mid(at, 8 + size + (size & 1));
}

// The compression word of the corpus index, by our names.
const QHash<QString, QString> CORPUS_TIFF_SCHEMES = {
    {"uncompressed", "none"}, {"LZW", "lzw"},         {"PackBits", "packbits"}, {"Deflate", "deflate"},
    {"JPEG", "jpeg"},         {"old-JPEG", "jpeg"},    {"CCITT-RLE", "ccittrle"}, {"CCITT-G3", "ccittfax3"},
    {"CCITT-G4", "ccittfax4"}, {"WebP", "webp"},       {"LZMA", "lzma"},         {"SGILog", "sgilog"},
};
// Both ALPHABITFIELDS and BITFIELDS map to "bitfields", as header code 6 does in
// bmp_compression_names.
const QHash<QString, QString> CORPUS_BMP_SCHEMES = {
    {"RGB", "none"},  {"RLE8", "rle8"}, {"RLE4", "rle4"}, {"BITFIELDS", "bitfields"},
    {"ALPHABITFIELDS", "bitfields"}, {"JPEG", "jpeg"}, {"PNG", "png"},
};

// Returns the mapping of the first property word that is a key of `schemes`, so the order of the
// properties decides. Returns nullopt when no word matches, and the corpus test then skips that
// entry.
std::optional<QString> scheme_in(const QStringList& properties, const QHash<QString, QString>& schemes) {
    for (const QString& word : properties) {
        if (schemes.contains(word)) return schemes.value(word);
    }
    return std::nullopt;
}

// A box of `size` (as the file states it) and `type` holding `payload`.
QByteArray iso_box(quint32 size, const char* type, const QByteArray& payload = {}) {
    // The stated size is written as given, not computed, so rows can state sizes that disagree
    // with the bytes actually present.
    QByteArray out;
    append_be32(out, size);
    return out + QByteArray(type, 4) + payload;
}

// A box stating a 64-bit size of `large`, with `payload` after it.
QByteArray large_iso_box(quint64 large, const char* type, const QByteArray& payload) {
    // A stated size of 1 means a 64-bit size follows the type, making the header 16 bytes.
    QByteArray out = iso_box(1, type);
    // High word first, then low word, both big-endian.
    append_be32(out, quint32(large >> 32));
    append_be32(out, quint32(large));
    return out + payload;
}

// QStringLiteral needs a literal, so the build-time macro must expand to a string literal.
const QString CORPUS_ROOT = QStringLiteral(QUORVANE_CORPUS_DIR);

}  // namespace

// Each private slot is a Qt test, and a slot ending in `_data` supplies the rows for the test of
// the same name. The tests share the temporary folder dir_ and the JPEG bytes jpeg_ made in
// initTestCase.
class FormatsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. It starts vips and writes a 48 × 32 three-band JPEG at Q=90
    // whose bytes every malformed-JPEG row edits.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ensure_vips_started();
        fixtures::write_vips(dir_.filePath("q90.jpg"), 48, 32, 3, QStringLiteral("[Q=90]"));
        jpeg_ = fixtures::read_bytes(dir_.filePath("q90.jpg"));
        // The offset must be positive because the edited rows index from it and
        // with_sixteen_bit_tables reads the length after it.
        QVERIFY(dqt_offset(jpeg_) > 0);
    }

    void jpeg_quality_is_the_encoders_setting_data() {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("bands");
        // Every quality from 50 to 100, then a few low ones and two one-band greyscale files.
        for (int quality = 50; quality <= 100; ++quality) QTest::addRow("rgb q%d", quality) << quality << 3;
        for (int quality : {1, 10, 25, 49}) QTest::addRow("rgb q%d", quality) << quality << 3;
        for (int quality : {75, 92}) QTest::addRow("grey q%d", quality) << quality << 1;
    }

    void jpeg_quality_is_the_encoders_setting() {
        QFETCH(int, quality);
        QFETCH(int, bands);
        const QString path = dir_.filePath(QStringLiteral("q%1-%2.jpg").arg(quality).arg(bands));
        fixtures::write_vips(path, 40, 24, bands, QStringLiteral("[Q=%1]").arg(quality));
        const RasterImage image = decode_image(path);
        // The exact encoder setting must come back, not an approximation.
        QCOMPARE(image.metadata().value("quality").toInt(), quality);
        // JPEG gives a quality entry only, never a compression entry.
        QVERIFY(!image.metadata().contains("compression"));
    }

    void malformed_jpeg_headers_give_no_quality_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");  // 0: no quality
        const qsizetype at = dqt_offset(jpeg_);
        QTest::addRow("unchanged") << jpeg_ << 90;
        // Two 0xFF fill bytes before the marker must be skipped, so 90 still comes out.
        QTest::addRow("fill bytes before DQT") << QByteArray(jpeg_).insert(at, "\xFF\xFF", 2) << 90;
        // Same entry values in 16-bit form, so the estimate is unchanged.
        QTest::addRow("16-bit entries") << with_sixteen_bit_tables(jpeg_) << 90;
        // Keeps the marker, length and 26 table bytes, less than one whole 65-byte table.
        QTest::addRow("cut inside DQT") << jpeg_.left(at + 30) << 0;
        // Cuts after the first byte of the two-byte length.
        QTest::addRow("cut in DQT length") << jpeg_.left(at + 3) << 0;
        QByteArray short_segment = jpeg_;
        short_segment[at + 2] = 0;
        // A length of 20 leaves 18 payload bytes, fewer than the 65 a table needs.
        short_segment[at + 3] = 20;  // too short for the table it starts
        QTest::addRow("segment shorter than its table") << short_segment << 0;
        QByteArray huge_segment = jpeg_;
        // A length of 65535, with the file cut 2000 bytes after the marker below.
        huge_segment[at + 2] = char(0xFF);
        huge_segment[at + 3] = char(0xFF);
        QTest::addRow("segment longer than the file") << huge_segment.left(at + 2000) << 0;
        QByteArray bad_precision = jpeg_;
        // The precision/id byte of the first table; a precision nibble of 2 is neither 8-bit (0)
        // nor 16-bit (1).
        bad_precision[at + 4] = char(0x20);
        QTest::addRow("precision 2") << bad_precision << 0;
        QByteArray zero_entry = jpeg_;
        // The first entry of the first table becomes zero.
        zero_entry[at + 5] = 0;
        QTest::addRow("zero divisor") << zero_entry << 0;
        QByteArray no_luminance = jpeg_;
        // Advancing `from` by 2 past each marker found moves the search on to the next DQT
        // segment.
        for (qsizetype from = 0; (from = no_luminance.indexOf(QByteArray("\xFF\xDB", 2), from)) >= 0; from += 2) {
            // Offset 4 is the precision/id byte of the segment's first table; 0x03 means 8-bit
            // precision and id 3.
            no_luminance[from + 4] = char(0x03);  // renumber the first table of each segment
        }
        QTest::addRow("no table 0") << no_luminance << 0;
        // SOI, then an APP0 marker whose length of 1 is below the 2 bytes the length field itself
        // takes.
        QTest::addRow("length below 2") << QByteArray("\xFF\xD8\xFF\xE0\x00\x01", 6) << 0;
        // SOI followed by a byte that is not a 0xFF marker prefix.
        QTest::addRow("no marker after SOI") << QByteArray("\xFF\xD8\x00\x00\x00\x00", 6) << 0;
        // A start-of-scan segment comes before the tables, so the DQT that follows must not be
        // reached.
        QTest::addRow("scan before tables") << QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6) + jpeg_.mid(at) << 0;
        // A foreign signature in front means no SOI at the start.
        QTest::addRow("not a JPEG") << QByteArray("GIF89a") + jpeg_ << 0;
        QTest::addRow("empty") << QByteArray() << 0;
    }

    void malformed_jpeg_headers_give_no_quality() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        // The expected value 0 stands for nullopt through value_or.
        const std::optional<int> quality = read_bytes_with(estimate_jpeg_quality, bytes);
        QCOMPARE(quality.value_or(0), expected);
    }

    void tiff_compression_is_read_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("bands");
        QTest::addColumn<QString>("expected");
        // Options are libvips save options; the result must name the scheme given.
        QTest::addRow("none") << "[compression=none]" << 3 << "none";
        QTest::addRow("lzw") << "[compression=lzw]" << 3 << "lzw";
        QTest::addRow("deflate") << "[compression=deflate]" << 3 << "deflate";
        QTest::addRow("jpeg") << "[compression=jpeg]" << 3 << "jpeg";
        QTest::addRow("packbits") << "[compression=packbits]" << 1 << "packbits";
        // CCITT group 4 needs one-bit data, hence one band and bitdepth=1.
        QTest::addRow("ccittfax4") << "[compression=ccittfax4,bitdepth=1]" << 1 << "ccittfax4";
        // The same scheme read through a BigTIFF header and a tiled layout.
        QTest::addRow("bigtiff lzw") << "[compression=lzw,bigtiff]" << 3 << "lzw";
        QTest::addRow("tiled deflate") << "[compression=deflate,tile,tile_width=16,tile_height=16]" << 3 << "deflate";
    }

    void tiff_compression_is_read() {
        QFETCH(QString, options);
        QFETCH(int, bands);
        QFETCH(QString, expected);
        // The row tag names the file, so each row writes its own file.
        const QString path = dir_.filePath(QStringLiteral("%1.tif").arg(QTest::currentDataTag()));
        fixtures::write_vips(path, 40, 24, bands, options);
        const RasterImage image = decode_image(path);
        QCOMPARE(image.format(), QStringLiteral("TIFF"));
        QCOMPARE(image.metadata().value("compression").toString(), expected);
        // TIFF gives compression only, never quality.
        QVERIFY(!image.metadata().contains("quality"));
    }

    void malformed_tiff_headers_give_no_compression() {
        const QString path = dir_.filePath("header.tif");
        fixtures::write_vips(path, 8, 8, 3, QStringLiteral("[compression=lzw]"));
        const QByteArray good = fixtures::read_bytes(path);
        QCOMPARE(read_bytes_with(tiff_compression, good), QStringLiteral("lzw"));
        // Offset of the first directory, read little-endian as every edit below assumes.
        const quint32 directory = qFromLittleEndian<quint32>(good.constData() + 4);

        QByteArray far_directory = good;
        // The directory offset points 100 bytes past the end of the file.
        qToLittleEndian<quint32>(quint32(good.size() + 100), far_directory.data() + 4);
        QVERIFY(!read_bytes_with(tiff_compression, far_directory));
        // A directory longer than the file is read as far as the file goes:
        // the tag when it is there, nothing when it may lie beyond the end.
        QByteArray many_entries = good;
        // The entry count becomes 65535, far more entries than the file holds.
        qToLittleEndian<quint16>(0xFFFF, many_entries.data() + directory);
        // Still found, because tag 259 lies among the entries that really exist.
        QCOMPARE(read_bytes_with(tiff_compression, many_entries), QStringLiteral("lzw"));
        QByteArray no_tag = many_entries;
        // Entries are 12 bytes after the 2-byte count; the loop covers the real count from `good`.
        for (int entry = 0; entry < qFromLittleEndian<quint16>(good.constData() + directory); ++entry) {
            char* tag = no_tag.data() + directory + 2 + 12 * entry;
            // Tag 259 is Compression; renaming it 258 leaves no compression tag in the bytes
            // present, while the count says more entries lie beyond the end.
            if (qFromLittleEndian<quint16>(tag) == 259) qToLittleEndian<quint16>(258, tag);
        }
        QVERIFY(!read_bytes_with(tiff_compression, no_tag));
        // The directory is cut 10 bytes in: the count plus 8 bytes of the first entry.
        QVERIFY(!read_bytes_with(tiff_compression, good.left(int(directory) + 10)));
        // A little-endian header with version 43 (BigTIFF), cut after 4 bytes.
        QVERIFY(!read_bytes_with(tiff_compression, QByteArray("II\x2B\x00", 4)));
        // The byte-order mark is replaced, so the file is not TIFF.
        QVERIFY(!read_bytes_with(tiff_compression, QByteArray("XX") + good.mid(2)));
    }

    void bmp_compression_is_read() {
        const QString plain = dir_.filePath("plain.bmp");
        fixtures::write_qimage(plain, fixtures::pattern(9, 5), "bmp");
        // A BMP written by Qt carries compression "none".
        QCOMPARE(decode_image(plain).metadata().value("compression").toString(), QStringLiteral("none"));

        const QString rle = dir_.filePath("rle8.bmp");
        fixtures::write_bytes(rle, rle8_bmp());
        const RasterImage image = decode_image(rle);
        // The handmade RLE8 file must decode, not only have its header read.
        QCOMPARE(image.width(), 4);
        QCOMPARE(image.metadata().value("compression").toString(), QStringLiteral("rle8"));
    }

    void bmp_compression_names_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("expected");
        // Codes 0–6 have names; code 6 shares "bitfields" with code 3.
        QTest::addRow("0") << 0u << "none";
        QTest::addRow("1") << 1u << "rle8";
        QTest::addRow("2") << 2u << "rle4";
        QTest::addRow("3") << 3u << "bitfields";
        QTest::addRow("4") << 4u << "jpeg";
        QTest::addRow("5") << 5u << "png";
        QTest::addRow("6") << 6u << "bitfields";
        // An unknown code is reported with its number, not refused.
        QTest::addRow("99") << 99u << "unknown (99)";
    }

    void bmp_compression_names() {
        QFETCH(quint32, code);
        QFETCH(QString, expected);
        QByteArray bytes = rle8_bmp();
        // Rewrites the compression field at file offset 30 of the handmade file.
        qToLittleEndian<quint32>(code, bytes.data() + 30);
        QCOMPARE(read_bytes_with(bmp_compression, bytes), expected);
    }

    void malformed_bmp_headers_give_no_compression() {
        // 32 bytes cut inside the 4-byte compression field at offset 30.
        QVERIFY(!read_bytes_with(bmp_compression, rle8_bmp().left(32)));
        QByteArray small_header = rle8_bmp();
        // The info header now states its size as 20 bytes; the reader gives nothing for it.
        qToLittleEndian<quint32>(20, small_header.data() + 14);
        QVERIFY(!read_bytes_with(bmp_compression, small_header));
        // The swapped signature is not "BM".
        QVERIFY(!read_bytes_with(bmp_compression, QByteArray("MB") + rle8_bmp().mid(2)));
    }

    void bmp_pixel_end_is_computed_without_overflow_data() {
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<int>("bits");
        QTest::addColumn<qint64>("expected");  // -1: beyond any file
        // Width 5 at 24 bits is 15 bytes, padded to 16; 4 rows make 64, plus the 54 offset.
        QTest::newRow("4 x 4, 24-bit rows padded") << qint64(5) << qint64(4) << 24 << qint64(54 + 16 * 4);
        // 33 one-bit pixels need two 32-bit words, 8 bytes; 2 rows make 16, plus 54.
        QTest::newRow("1-bit rows of whole words") << qint64(33) << qint64(2) << 1 << qint64(54 + 8 * 2);
        // 2147483647 × 4 × 10⁹ ≈ 8.59 × 10¹⁸, still below the qint64 maximum of about 9.22 × 10¹⁸.
        QTest::newRow("just below overflow") << qint64(0x7FFFFFFF) << qint64(1'000'000'000) << 32
                                             << qint64(54) + qint64(0x7FFFFFFF) * 4 * qint64(1'000'000'000);
        // A negative width with an odd bit count must not give a small or negative end.
        QTest::newRow("negative width") << qint64(-872415232) << qint64(18153676) << 65280 << qint64(-1);
        // About 1.76 × 10¹³ bytes per row times 2147483647 rows is far beyond qint64.
        QTest::newRow("row bytes times rows overflow") << qint64(0x7FFFFFFF) << qint64(0x7FFFFFFF) << 65535 << qint64(-1);
    }

    void bmp_pixel_end_is_computed_without_overflow() {
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(int, bits);
        QFETCH(qint64, expected);
        BmpHeader header;
        header.width = width;
        header.height = height;
        header.bits_per_pixel = bits;
        header.data_offset = 54;
        // Overflowing or negative sizes saturate to the qint64 maximum, so any file-size
        // comparison fails, rather than wrapping around.
        QCOMPARE(header.end_of_pixels(), expected < 0 ? std::numeric_limits<qint64>::max() : expected);
    }

    void webp_compression_is_read_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("expected");
        QTest::addRow("lossy") << "[Q=80]" << 3 << 1 << "lossy";
        QTest::addRow("lossy with alpha") << "[Q=80]" << 4 << 1 << "lossy";
        QTest::addRow("lossless") << "[lossless]" << 3 << 1 << "lossless";
        QTest::addRow("lossless with alpha") << "[lossless]" << 4 << 1 << "lossless";
        QTest::addRow("animated lossless") << "[lossless]" << 3 << 2 << "lossless";
        QTest::addRow("animated lossy") << "[Q=70]" << 4 << 2 << "lossy";
    }

    void webp_compression_is_read() {
        QFETCH(QString, options);
        QFETCH(int, bands);
        QFETCH(int, pages);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(QStringLiteral("%1.webp").arg(QTest::currentDataTag()));
        // xyz gives two bands, the x and y coordinates; the height holds one 16-pixel page per
        // frame.
        vips::VImage x = vips::VImage::xyz(32, 16 * pages);
        // A repeating pattern (5x + 3y) mod 256, so the encoder has real content.
        vips::VImage grey = ((x[0] * 5 + x[1] * 3) % 256).cast(VIPS_FORMAT_UCHAR);
        std::vector<vips::VImage> channels(size_t(bands), grey);
        // Tagging sRGB makes three or four bands save as colour, or colour with alpha.
        vips::VImage image = vips::VImage::bandjoin(channels).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        if (pages > 1) {
            // Metadata is set on a fresh copy so it belongs to this image alone.
            image = image.copy();
            // page-height 16 splits the tall image into frames, with a 100 ms delay per frame.
            image.set("page-height", 16);
            image.set("delay", std::vector<int>(size_t(pages), 100));
        }
        // Save options follow the file name in brackets, as libvips reads them.
        image.write_to_file((path + options).toUtf8().constData());
        const QByteArray bytes = fixtures::read_bytes(path);
        // Checks the file really has the shape the row means: ANMF chunks exactly when animated.
        QCOMPARE(bytes.contains("ANMF"), pages > 1);
        QCOMPARE(decode_image(path).metadata().value("compression").toString(), expected);
    }

    void malformed_webp_headers_give_no_compression() {
        const QString path = dir_.filePath("header.webp");
        fixtures::write_vips(path, 8, 8, 3, QStringLiteral("[lossless]"));
        const QByteArray good = fixtures::read_bytes(path);
        QCOMPARE(read_bytes_with(webp_compression, good), QStringLiteral("lossless"));
        QByteArray no_bitstream = good;
        // Replaces every "VP8L", so no bitstream chunk remains to identify.
        no_bitstream.replace("VP8L", "ABCD");
        QVERIFY(!read_bytes_with(webp_compression, no_bitstream));
        QByteArray long_chunk = good;  // the first chunk claims more than the file holds
        // Offset 16 is the size of the first chunk, after "RIFF", the RIFF size, "WEBP" and the
        // chunk id.
        qToLittleEndian<quint32>(0x7FFFFFF0u, long_chunk.data() + 16);
        QVERIFY(!read_bytes_with(webp_compression, long_chunk));
        // 14 bytes end inside the id of the first chunk.
        QVERIFY(!read_bytes_with(webp_compression, good.left(14)));
        // RIFX is the big-endian RIFF form and is refused.
        QVERIFY(!read_bytes_with(webp_compression, QByteArray("RIFX") + good.mid(4)));
    }

    void nested_animation_frames_are_walked_without_recursion_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("found");
        QTest::addRow("one frame") << 1 << true;
        // The rows show the walk goes eight levels deep and stops at nine.
        QTest::addRow("frames eight deep") << 8 << true;
        QTest::addRow("frames nine deep") << 9 << false;
        // Once a stack overflow: one call per level.
        QTest::addRow("frames 100000 deep") << 100000 << false;
    }

    void nested_animation_frames_are_walked_without_recursion() {
        QFETCH(int, depth);
        QFETCH(bool, found);
        // A real libvips bitstream, so depth alone decides the outcome.
        const QByteArray vp8l = one_pixel_vp8l(dir_.path());
        QVERIFY(vp8l.startsWith("VP8L"));
        const QByteArray bytes = nested_animation_frames(depth, vp8l);
        // The reader must give "lossless" up to eight levels and nothing below that.
        QCOMPARE(read_bytes_with(webp_compression, bytes), found ? std::optional<QString>(QStringLiteral("lossless"))
                                                                 : std::nullopt);
        // The way Open reads it: decoded or refused, never a crash.
        const QString path = dir_.filePath(QStringLiteral("nested-%1.webp").arg(depth));
        fixtures::write_bytes(path, bytes);
        // Either outcome passes: a decoded image, or an ImagingError that carries a message.
        try {
            const RasterImage image = decode_image(path);
            // Too deep means decoded without a compression entry, which reads back as an empty
            // string.
            QCOMPARE(image.metadata().value("compression").toString(), found ? QStringLiteral("lossless") : QString());
        } catch (const ImagingError& error) {
            QVERIFY(!error.message().isEmpty());
        }
    }

    // The boxes of HEIF, AVIF and JPEG 2000 files: every size a box states
    // is checked against what holds it.
    void iso_boxes_are_read_within_their_bounds_data() {
        // `contents` is the offset where the payload starts and `end` the offset just after the
        // box.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("type");  // empty: no box
        QTest::addColumn<qint64>("contents");
        QTest::addColumn<qint64>("end");
        const QByteArray four(4, 'x');
        // The box ends at its stated 12 bytes even though 4 more bytes follow.
        QTest::newRow("32-bit size") << iso_box(12, "ftyp", four) + four << QByteArray("ftyp") << qint64(8) << qint64(12);
        // With a 16-byte header, contents starts at 16.
        QTest::newRow("64-bit size") << large_iso_box(20, "mdat", four + four) << QByteArray("mdat") << qint64(16)
                                     << qint64(20);
        // Size 0 means the box runs to the end it is given, here 16.
        QTest::newRow("size 0 runs to the end") << iso_box(0, "mdat", four + four) << QByteArray("mdat") << qint64(8)
                                                << qint64(16);
        // 7 is less than the 8-byte header.
        QTest::newRow("size below its header") << iso_box(7, "free", four) << QByteArray() << qint64(0) << qint64(0);
        // 13 is one byte more than the 12 present.
        QTest::newRow("size past the end") << iso_box(13, "free", four) << QByteArray() << qint64(0) << qint64(0);
        // 7 bytes cannot hold the size and type.
        QTest::newRow("header cut short") << iso_box(12, "ftyp").left(7) << QByteArray() << qint64(0) << qint64(0);
        // 15 is less than the 16-byte header.
        QTest::newRow("64-bit size below its header") << large_iso_box(15, "mdat", four) << QByteArray() << qint64(0)
                                                      << qint64(0);
        // 21 is one byte more than the 20 present.
        QTest::newRow("64-bit size past the end") << large_iso_box(21, "mdat", four) << QByteArray() << qint64(0)
                                                  << qint64(0);
        // 12 of the 16 header bytes are present.
        QTest::newRow("64-bit size cut short") << large_iso_box(16, "mdat", {}).left(12) << QByteArray() << qint64(0)
                                               << qint64(0);
        // The all-ones size exceeds any qint64 offset and must be refused, not wrapped.
        QTest::newRow("64-bit size beyond any file") << large_iso_box(~quint64(0), "mdat", four) << QByteArray()
                                                     << qint64(0) << qint64(0);
    }

    void iso_boxes_are_read_within_their_bounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, type);
        QFETCH(qint64, contents);
        QFETCH(qint64, end);
        QBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the one box that starts at 0, bounded by the buffer's size.
        const std::optional<IsoBox> box = read_box(file, 0, bytes.size());
        QCOMPARE(box.has_value(), !type.isEmpty());
        if (!box) return;
        QCOMPARE(box->type, type);
        QCOMPARE(box->contents, contents);
        QCOMPARE(box->end, end);
    }

    void iso_box_search_stops_where_it_must_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("end");  // -1: the whole file
        QTest::addColumn<int>("max_boxes");
        QTest::addColumn<qint64>("found");  // where the box found starts; -1: none
        // A 12-byte free box and a 16-byte meta box.
        const QByteArray free = iso_box(12, "free", QByteArray(4, '\0'));
        const QByteArray meta = iso_box(16, "meta", QByteArray(8, '\1'));
        QTest::newRow("first") << meta + free << qint64(-1) << 4 << qint64(0);
        // Three free boxes take 36 bytes, so meta starts at 36.
        QTest::newRow("after three others") << free + free + free + meta << qint64(-1) << 4 << qint64(36);
        // The limit counts boxes looked at, and meta is the fourth.
        QTest::newRow("more others than allowed") << free + free + free + meta << qint64(-1) << 3 << qint64(-1);
        QTest::newRow("absent") << free + free << qint64(-1) << 4 << qint64(-1);
        // A stated size of 5 gives no way to step past the box, so the meta box behind it is never
        // reached.
        QTest::newRow("behind a malformed box") << iso_box(5, "free", QByteArray(4, '\0')) + meta << qint64(-1) << 4
                                                << qint64(-1);
        // meta would end at 28, past the given end of 20.
        QTest::newRow("past the end it is given") << free + meta << qint64(20) << 4 << qint64(-1);
    }

    void iso_box_search_stops_where_it_must() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, end);
        QFETCH(int, max_boxes);
        QFETCH(qint64, found);
        QBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<IsoBox> box = find_box(file, 0, end < 0 ? bytes.size() : end, "meta", max_boxes);
        QCOMPARE(box.has_value(), found >= 0);
        if (!box) return;
        QCOMPARE(box->type, QByteArray("meta"));
        // A meta box found at `found` has its payload at +8 and its end at +16.
        QCOMPARE(box->contents, found + 8);
        QCOMPARE(box->end, found + 16);
    }

    void other_formats_carry_neither_entry() {
        const QString path = dir_.filePath("plain.png");
        fixtures::write_vips(path, 8, 8, 3);
        const RasterImage image = decode_image(path);
        // A PNG gets neither entry.
        QVERIFY(!image.metadata().contains("quality"));
        QVERIFY(!image.metadata().contains("compression"));
    }

    void corpus_compression_matches_its_index() {
        // The corpus is optional, so the test is skipped without it.
        if (!QFile::exists(CORPUS_ROOT + QStringLiteral("/INDEX.tsv"))) QSKIP("conformance corpus not present");
        int checked = 0;
        QStringList problems;
        for (const CorpusEntry& entry : corpus_entries(CORPUS_ROOT)) {
            const bool tiff = entry.format == QLatin1String("TIFF");
            // BMP entries whose first property is "OS/2" are left out.
            const bool bmp = entry.format == QLatin1String("BMP") && entry.properties.value(0) != QLatin1String("OS/2");
            if (!tiff && !bmp) continue;
            // Entries with no known compression word in their properties are skipped by the next
            // line.
            const std::optional<QString> expected = scheme_in(entry.properties, tiff ? CORPUS_TIFF_SCHEMES : CORPUS_BMP_SCHEMES);
            if (!expected) continue;
            QFile file(CORPUS_ROOT + QLatin1Char('/') + entry.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const std::optional<QString> found = tiff ? tiff_compression(file) : bmp_compression(file);
            ++checked;
            // Collects every mismatch so one run reports them all.
            if (found != expected) problems << QStringLiteral("%1: %2, expected %3").arg(entry.path, found.value_or("nothing"), *expected);
        }
        // Ensures the corpus really exercised the readers instead of matching nothing.
        QVERIFY(checked > 100);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void corpus_jpegs_give_a_quality() {
        if (!QFile::exists(CORPUS_ROOT + QStringLiteral("/INDEX.tsv"))) QSKIP("conformance corpus not present");
        int checked = 0;
        for (const CorpusEntry& entry : corpus_entries(CORPUS_ROOT)) {
            // Only JPEGs the index expects to open are required to give a quality.
            if (entry.format != QLatin1String("JPEG") || entry.expect != QLatin1String("ok")) continue;
            QFile file(CORPUS_ROOT + QLatin1Char('/') + entry.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const std::optional<int> quality = estimate_jpeg_quality(file);
            // Every such file must give a quality from 1 to 100, and its path is printed on
            // failure.
            QVERIFY2(quality && *quality >= 1 && *quality <= 100, qPrintable(entry.path));
            ++checked;
        }
        QVERIFY(checked > 20);
    }

    void every_reader_survives_every_corpus_file() {
        // Each reader over every file, whatever its format: broken and
        // foreign headers give nothing, never a crash or a hang.
        if (!QFile::exists(CORPUS_ROOT + QStringLiteral("/INDEX.tsv"))) QSKIP("conformance corpus not present");
        // Counts answers of any kind; the final check ensures the readers did not simply refuse
        // everything.
        int answered = 0;
        for (const CorpusEntry& entry : corpus_entries(CORPUS_ROOT)) {
            QFile file(CORPUS_ROOT + QLatin1Char('/') + entry.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            answered += estimate_jpeg_quality(file).has_value();
            // The same open QFile is given to each reader in turn.
            for (auto reader : {tiff_compression, bmp_compression, webp_compression}) answered += reader(file).has_value();
        }
        QVERIFY(answered > 100);
    }

private:
    // The temporary folder holding every file the tests write.
    QTemporaryDir dir_;
    // Bytes of the Q=90 JPEG written in initTestCase.
    QByteArray jpeg_;
};

// Builds main to run every test slot; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(FormatsTest)
#include "test_formats.moc"
