// The libvips plumbing: what the libraries say about a file, cut down to
// plain words, and one decode's error never reaching the next.

#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/VipsCall.h"
#include "support/Fixtures.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// An uncompressed one-strip TIFF of 8 × 4 pixels, `samples` samples of
// `bits` bits each (grey for one, RGB for three), little-endian.
QByteArray uncompressed_tiff(int bits, int samples) {
    // Ten entries, one for each entry() call below; the count is written into the directory and
    // also fixes where the directory ends.
    constexpr int width = 8, height = 4, entries = 10;
    // Rows are rounded up to whole bytes. For example, 8 pixels of 3 samples at 2 bits is 48 bits,
    // or 6 bytes, and 8 grey pixels at 10 bits is 80 bits, so the 10 bits round up to 10 bytes.
    const int row_bytes = (width * samples * bits + 7) / 8;
    QByteArray pixels;
    // Only the byte count matters to the decoders; the values just vary from byte to byte and wrap
    // past 255.
    for (int i = 0; i < row_bytes * height; ++i) pixels.append(char(i * 37));
    // The directory starts right after the 8-byte header. The bits list follows its 2-byte count,
    // ten 12-byte entries and the 4-byte next-directory offset, so it sits at 8 + 2 + 120 + 4 =
    // 134.
    const quint32 ifd = 8, bits_list = ifd + 2 + entries * 12 + 4;
    // Three samples put three 2-byte bit counts at 134, so pixels start at 140. A grey file keeps
    // its one count inside its entry, so pixels start at 134.
    const quint32 data = bits_list + (samples > 1 ? 2 * samples : 0);
    QByteArray out("II*\0", 4);
    // Low byte first, matching the "II" order.
    const auto u16 = [&out](quint32 v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    // Low half first, so a 32-bit value is little-endian too.
    const auto u32 = [&](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    // Each entry is exactly 12 bytes: tag, type, count and a 4-byte field that holds either the
    // value or an offset to it.
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(tag), u16(type), u32(count);
        // A single SHORT (type 3) sits in the first two bytes of the field, padded with zero.
        // Anything else fills the field as a 32-bit value or offset.
        if (type == 3 && count == 1) u16(value), u16(0);
        else u32(value);
    };
    // The first directory sits at offset 8.
    u32(ifd);
    u16(entries);
    entry(256, 3, 1, width);
    entry(257, 3, 1, height);
    entry(258, 3, quint32(samples), samples > 1 ? bits_list : quint32(bits));
    // Compression 1: none.
    entry(259, 3, 1, 1);
    // Photometric 2 is RGB and 1 is grey with black as zero.
    entry(262, 3, 1, samples == 3 ? 2 : 1);
    // StripOffsets: the single strip starts at `data`.
    entry(273, 4, 1, data);
    entry(277, 3, 1, quint32(samples));
    // RowsPerStrip equals the height, so all 4 rows form one strip.
    entry(278, 3, 1, height);
    // StripByteCounts: the whole pixel buffer.
    entry(279, 4, 1, quint32(pixels.size()));
    // PlanarConfiguration 1: samples are interleaved per pixel.
    entry(284, 3, 1, 1);
    // A next-directory offset of zero ends the chain after this one directory.
    u32(0);
    // Written when `out` is exactly 134 bytes long, so the list lands where entry 258 points.
    for (int i = 0; samples > 1 && i < samples; ++i) u16(quint32(bits));
    // Pixels follow at `data`, which is 134 or 140 as worked out above.
    return out + pixels;
}

// A JPEG 2000 file whose picture lies `offset` rows down its reference
// grid, as the standard allows: the grid grows by the offset and the one
// tile covers it whole, so the coded data stays valid.
QByteArray jpeg2000_off_origin(quint32 offset) {
    // The source picture is 30 × 20 pixels, so its grid height starts at 20.
    QByteArray bytes = fixtures::jpeg2000(fixtures::pattern(30, 20, QImage::Format_RGB888));
    // Finds the start-of-codestream marker followed directly by the SIZ marker; `siz` is the
    // position of the start marker.
    const qsizetype siz = bytes.indexOf(QByteArray("\xff\x4f\xff\x51", 4));
    // From the start of the codestream: the grid's height at 12, the
    // picture's offset on it at 20, the tile's height at 28 and its offset
    // at 36.
    const quint32 grid_height = qFromBigEndian<quint32>(bytes.constData() + siz + 12) + offset;
    qToBigEndian(grid_height, bytes.data() + siz + 12);
    qToBigEndian(offset, bytes.data() + siz + 20);
    // The tile is as tall as the whole grid, so one tile still holds every row of the picture.
    qToBigEndian(grid_height, bytes.data() + siz + 28);
    // A tile offset of zero starts that tile at the grid origin, above the moved picture.
    qToBigEndian(quint32(0), bytes.data() + siz + 36);
    return bytes;
}

// ISO boxes: a 32-bit size, the type, the contents; full boxes start with
// a version and three bytes of flags.
QByteArray box(const char* type, const QByteArray& contents) {
    // Four placeholder bytes for the size, filled in next.
    QByteArray out(4, '\0');
    // The size counts the 8-byte header too; 4 bytes of contents give 12.
    qToBigEndian<quint32>(quint32(8 + contents.size()), out.data());
    return out + QByteArray(type, 4) + contents;
}
QByteArray full_box(const char* type, char version, const QByteArray& contents) {
    // The three flag bytes are always zero here.
    return box(type, QByteArray(1, version) + QByteArray(3, '\0') + contents);
}
// Big-endian, as ISO boxes require.
QByteArray big16(quint16 v) { return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xff)); }
QByteArray big32(quint32 v) { return big16(quint16(v >> 16)) + big16(quint16(v & 0xffff)); }

// A HEIF file of one 8 × 4 picture of item type `item_type`, its samples in
// "mdat", with a generic-compression property when `compressed`.
QByteArray heif_of_item(const char* item_type, bool compressed) {
    // 8 × 4 pixels × 3 bytes = 96 bytes, all 0x40.
    const QByteArray samples(8 * 4 * 3, '\x40');
    // Major brand "mif1", minor version 0, then the compatible brands "mif1" and "miaf".
    const QByteArray ftyp = box("ftyp", QByteArray("mif1") + big32(0) + "mif1miaf");
    // Handler "pict" after a zero pre-defined field, then 12 reserved bytes and the terminator of
    // an empty name.
    const QByteArray hdlr = full_box("hdlr", 0, big32(0) + "pict" + QByteArray(13, '\0'));
    // Item 1 is the primary picture.
    const QByteArray pitm = full_box("pitm", 0, big16(1));
    // Version 2: item 1, protection index 0, the 4-character type, then an empty name.
    const QByteArray infe = full_box("infe", 2, big16(1) + big16(0) + item_type + QByteArray(1, '\0'));
    // Version 0 carries a 16-bit entry count, here one item.
    const QByteArray iinf = full_box("iinf", 0, big16(1) + infe);
    // The picture's size: width 8, height 4.
    QByteArray properties = full_box("ispe", 0, big32(8) + big32(4));
    // Compression type "defl", followed by one zero byte.
    if (compressed) properties += full_box("cmpC", 0, QByteArray("defl") + QByteArray(1, '\0'));
    // One entry, for item 1, with one association. 0x81 sets the essential bit with property index
    // 1, which is the ispe box.
    const QByteArray ipma = full_box("ipma", 0, big32(1) + big16(1) + QByteArray(1, char(1)) + QByteArray(1, char(0x81)));
    const QByteArray iprp = box("iprp", box("ipco", properties) + ipma);
    // The meta box's size does not depend on `data_at`, because every field it fills is 4 bytes
    // wide.
    const auto meta = [&](quint32 data_at) {
        // Offsets and lengths of 4 bytes, no base offset; one item of one extent.
        const QByteArray iloc = full_box("iloc", 0, QByteArray("\x44\x00", 2) + big16(1) + big16(1) + big16(0) +
                                                      big16(1) + big32(data_at) + big32(quint32(samples.size())));
        return full_box("meta", 0, hdlr + pitm + iloc + iinf + iprp);
    };
    // A first build with a dummy offset only measures the bytes that come before "mdat".
    const QByteArray head = ftyp + meta(0);
    // The added 8 skips the mdat header, so the extent points at the first sample.
    return ftyp + meta(quint32(head.size() + 8)) + box("mdat", samples);
}

// A TGA file of 4 × 2 pixels with a colour map of two 24-bit entries,
// uncompressed or run-length (`type` 1 or 9).
QByteArray colour_mapped_tga(int type) {
    // Two 3-byte entries, every byte 0x7f.
    const QByteArray map(6, '\x7f');
    // Uncompressed files hold 8 indices alternating between 0 and 1. In the run-length form,
    // packet 0x87 has its high bit set and a count of 7 + 1, so one byte of index 1 fills all 8
    // pixels.
    const QByteArray indices = type == 1 ? QByteArray("\0\1\0\1\0\1\0\1", 8) : QByteArray("\x87\1", 2);
    // The map goes ahead of the indices, since TGA keeps the colour map before the pixel data.
    QByteArray bytes = fixtures::tga(type, 4, 2, 8, map + indices);
    bytes[1] = 1;                                   // a colour map
    qToLittleEndian<quint16>(2, bytes.data() + 5);  // of two entries
    bytes[7] = 24;                                  // of 24 bits
    return bytes;
}

// A PAM file of 4 × 2 pixels: its header, then the samples.
QByteArray pam(int depth, int maxval, const char* tuple_type) {
    // Every file is 4 × 2 pixels; only depth, maxval and tuple type vary.
    const QByteArray header = QStringLiteral("P7\nWIDTH 4\nHEIGHT 2\nDEPTH %1\nMAXVAL %2\nTUPLTYPE %3\nENDHDR\n")
                                  .arg(depth)
                                  .arg(maxval)
                                  .arg(QString::fromLatin1(tuple_type))
                                  .toLatin1();
    // There are 8 pixels × depth samples, at two bytes each when maxval is above 255; 16-bit RGB
    // gives 8 × 3 × 2 = 48 bytes.
    return header + QByteArray(8 * depth * (maxval > 255 ? 2 : 1), '\x40');
}

// An AVIF file holding only an animation: a sequence track, its samples,
// no still picture.
QByteArray avif_animation_only() {
    // Brand "avis" declares an image sequence.
    const QByteArray ftyp = box("ftyp", QByteArray("avis") + big32(0) + "avismsf1miafMA1B");
    // The movie and track headers are zero-filled, and there is no meta box, so the file has no
    // still item to fall back on.
    const QByteArray movie = box("moov", full_box("mvhd", 0, QByteArray(96, '\0')) +
                                             box("trak", full_box("tkhd", 0, QByteArray(80, '\0'))));
    return ftyp + movie + box("mdat", QByteArray(64, '\0'));
}

}  // namespace

class VipsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tests write every file into this directory, so nothing runs without it.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The libraries' words about a file, as the user reads them.
    void decode_failures_in_plain_words_data() {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("expected");
        // The path passed by the test and everything after the first ";" are dropped.
        QTest::newRow("libtiff names the path") << "/tmp/some folder/x.tif: bad seek to 294; another problem"
                                                << "the file is damaged or incomplete (bad seek to 294)";
        QTest::newRow("libtiff, required tag")
            << "TIFFReadDirectory: x.tif: Required field 262 missing"
            << "the file is damaged or incomplete (TIFFReadDirectory: Required field 262 missing)";
        // A strip read error maps to the truncation wording, not the damage wording.
        QTest::newRow("libtiff, strip cut short")
            << "x.tif: Read error on strip 0; got 2 bytes, expected 4"
            << "the file ends before the picture does (Read error on strip 0)";
        QTest::newRow("samples") << "samples out of range"
                                 << "unsupported sample format (samples out of range)";
        QTest::newRow("OpenJPEG geometry") << "components differ in geometry"
                                           << "the file is damaged or incomplete (components differ in geometry)";
        QTest::newRow("Qt") << "Unable to read image data" << "the file is damaged or incomplete (Unable to read image data)";
        QTest::newRow("libjpeg") << "Premature end of JPEG file" << "the file ends before the picture does (Premature end of JPEG file)";
        QTest::newRow("two sentences") << "Not a JPEG file. Starts with 0x00 0x01. More"
                                       << "the file is damaged or incomplete (Not a JPEG file)";
        // Empty or path-only details get the bare category with no parentheses.
        QTest::newRow("nothing said") << "" << "the file is damaged or incomplete";
        QTest::newRow("only the path") << "/tmp/some folder/x.tif: " << "the file is damaged or incomplete";
        QTest::newRow("the name alone stays") << "cannot read x.tif" << "the file is damaged or incomplete (cannot read x.tif)";
        QTest::newRow("OpenJPEG, a picture off the grid origin")
            << "Bottom position of the decoded area (region_y1=200) is outside the image area (YOsiz=4096)"
            << "JPEG 2000 files of this kind are not supported (a picture placed away from the grid origin)";
        QTest::newRow("libvips, samples of part bytes")
            << "samples_per_pixel not a whole number of bytes"
            << "TIFF files of this kind are not supported (samples that are not whole bytes)";
        // A detail that only names a function adds nothing, so the bare category is given.
        QTest::newRow("only a function's name") << "error JxlDecoderProcessInput" << "the file is damaged or incomplete";
    }

    // Valid files of kinds the libraries do not decode are no damage.
    void valid_files_of_unsupported_kinds_are_told_so_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Bit depths that are not 8 or 16, in both grey and RGB; the message must name the depth.
        for (const auto& [bits, samples] : {std::pair{2, 3}, std::pair{4, 3}, std::pair{6, 1}, std::pair{10, 1},
                                           std::pair{12, 3}}) {
            QTest::newRow(qPrintable(QStringLiteral("tiff %1-bit, %2 samples").arg(bits).arg(samples)))
                << QStringLiteral("deep%1.tif").arg(bits) << uncompressed_tiff(bits, samples)
                << QStringLiteral("TIFF files of this kind are not supported (%1-bit samples)").arg(bits);
        }
        QTest::newRow("jpeg 2000 away from the grid origin")
            << "offset.jp2" << jpeg2000_off_origin(4096)
            << "JPEG 2000 files of this kind are not supported (a picture placed away from the grid origin)";
        QTest::newRow("heif uncompressed") << "plain.heif" << heif_of_item("unci", false)
                                           << "HEIF files of this kind are not supported (uncompressed)";
        QTest::newRow("heif generic compressed") << "deflated.heif" << heif_of_item("unci", true)
                                                 << "HEIF files of this kind are not supported (generic compressed)";
        // Qt's TGA reader takes uncompressed true colour only.
        const QByteArray grey_pixels(8, '\x40');
        // Type 3 is uncompressed grey, 4 × 2 pixels of 8 bits.
        QTest::newRow("tga grey") << "grey.tga" << fixtures::tga(3, 4, 2, 8, grey_pixels)
                                  << "TGA files of this kind are not supported (grey)";
        QTest::newRow("tga grey without its footer") << "bare.tga" << fixtures::tga(3, 4, 2, 8, grey_pixels, false)
                                                     << "TGA files of this kind are not supported (grey)";
        QTest::newRow("tga run-length grey") << "rle-grey.tga" << fixtures::tga(11, 4, 2, 8, QByteArray("\x87\x40", 2))
                                             << "TGA files of this kind are not supported (run-length grey)";
        QTest::newRow("tga run-length colour") << "rle.tga" << fixtures::tga(10, 4, 2, 24, QByteArray("\x87\1\2\3", 4))
                                               << "TGA files of this kind are not supported (run-length colour)";
        QTest::newRow("tga colour-mapped") << "mapped.tga" << colour_mapped_tga(1)
                                           << "TGA files of this kind are not supported (colour-mapped)";
        QTest::newRow("tga run-length colour-mapped")
            << "rle-mapped.tga" << colour_mapped_tga(9)
            << "TGA files of this kind are not supported (run-length colour-mapped)";
        // TGA has no magic number: without its name or its footer, a file is
        // no TGA to the program.
        QTest::newRow("grey tga bytes under another name")
            << "grey.bin" << fixtures::tga(3, 4, 2, 8, grey_pixels, false) << "cannot identify image file";
        // Qt's Netpbm reader takes "P1" to "P6".
        QTest::newRow("pam grey with alpha") << "grey.pam" << pam(2, 255, "GRAYSCALE_ALPHA")
                                             << "PAM files of this kind are not supported (8-bit grey with alpha)";
        QTest::newRow("pam 16-bit colour") << "deep.pam" << pam(3, 65535, "RGB")
                                           << "PAM files of this kind are not supported (16-bit colour)";
        QTest::newRow("avif animation without a still picture")
            << "moving.avif" << avif_animation_only() << "AVIF files of this kind are not supported (animation)";
        const QByteArray whole = uncompressed_tiff(8, 3);
        // For 8-bit RGB the whole file is 140 + 96 = 236 bytes. Cutting 20 leaves a strip 20 bytes
        // short, and that must read as truncation, not as an unsupported kind.
        QTest::newRow("a short file is still short") << "short.tif" << whole.left(whole.size() - 20)
                                                     << "the file ends before the picture does";
    }

    // The file is written under its row's name, because the name's extension can decide the
    // format, as the TGA rows show.
    void valid_files_of_unsupported_kinds_are_told_so() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(name);
        fixtures::write_bytes(path, bytes);
        try {
            decode_image(path);
            // Reached only if decode_image returns instead of throwing.
            QFAIL("the file was decoded");
        } catch (const ImagingError& error) {
            // A prefix match lets extra detail follow the expected words.
            QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
        }
    }

    void decode_failures_in_plain_words() {
        QFETCH(QString, detail);
        QFETCH(QString, expected);
        // The path matches the one in the first row's detail, so the function can strip it from
        // the text.
        QCOMPARE(plain_decode_failure(detail, QStringLiteral("/tmp/some folder/x.tif")), expected);
    }

    void long_library_messages_are_cut_to_their_first_sentences() {
        QStringList lines;
        // Forty distinct lines, for tags 0 to 39.
        for (int tag = 0; tag < 40; ++tag) {
            lines << QStringLiteral("tiff2vips: TIFFFetchNormalTag: custom tag %1 is not read from file").arg(tag);
        }
        // A repeat of the first line. The expected "37 more" is 40 − 3, so the repeat is not
        // counted again.
        lines << QStringLiteral("tiff2vips: TIFFFetchNormalTag: custom tag 0 is not read from file");
        QCOMPARE(clean_vips_message(lines.join(QLatin1Char('\n'))),
                 QStringLiteral("TIFFFetchNormalTag: custom tag 0 is not read from file; "
                                "TIFFFetchNormalTag: custom tag 1 is not read from file; "
                                "TIFFFetchNormalTag: custom tag 2 is not read from file; and 37 more"));
        // Once the loader prefixes are gone both lines read the same and appear once; the trailing
        // newline adds no empty part.
        QCOMPARE(clean_vips_message(QStringLiteral("pngload: IHDR: CRC error\nVipsForeignLoad: IHDR: CRC error\n")),
                 QStringLiteral("IHDR: CRC error"));
    }

    void one_error_never_leaks_into_the_next() {
        // A 200 × 200 three-band PNG, cut to its first third next.
        fixtures::write_vips(dir_.filePath("leak.png"), 200, 200, 3);
        const QByteArray png = fixtures::read_bytes(dir_.filePath("leak.png"));
        fixtures::write_bytes(dir_.filePath("leak-cut.png"), png.left(png.size() / 3));
        QString first;
        try {
            decode_image(dir_.filePath("leak-cut.png"));
        } catch (const ImagingError& error) {
            first = error.message();
        }
        // The cut file has to fail with a message, or the check below would prove nothing.
        QVERIFY(!first.isEmpty());
        fixtures::write_bytes(dir_.filePath("leak.txt"), QByteArray("text"));
        try {
            decode_image(dir_.filePath("leak.txt"));
            QFAIL("text decoded");
        } catch (const ImagingError& error) {
            // The text file's error must not carry the earlier failure's message.
            QVERIFY2(!error.message().contains(first), qPrintable(error.message()));
        }
        // A good file after failures still decodes.
        QCOMPARE(decode_image(dir_.filePath("leak.png")).width(), 200);
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

// Runs the tests under a core application without a GUI.
QTEST_GUILESS_MAIN(VipsTest)
#include "test_vips.moc"
