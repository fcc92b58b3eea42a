// Choosing the frame to edit in ICO and ICNS files: the ranking tables on
// their own, then the walk over real files written here byte by byte.

#include "document/IconFrameSelection.h"
#include "imaging/DisplayConversion.h"
#include "imaging/IconFrames.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/formats/IcnsContainer.h"
#include "imaging/formats/StoredPictureSize.h"
#include "imaging/vips/QtImageBridge.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <optional>
#include <sstream>
#include <vips/vips8>

namespace {

// An opaque picture that differs from pixel to pixel and from seed to seed,
// so the frame a selection hands back can be told apart by its content.
QImage frame_picture(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Each channel is a linear function of x, y and the seed, taken mod 256. Neighbouring
            // pixels therefore differ, and since 41 shares no factor with 256, two seeds below 256
            // never give the same red at the same pixel. For example, seed 1 at (0, 0) gives (41,
            // 73, 97).
            image.setPixel(x, y, qRgb((x * 3 + seed * 41) % 256, (y * 5 + seed * 73) % 256, (x + y + seed * 97) % 256));
        }
    }
    return image;
}

// Encodes through a QBuffer that writes straight into the returned array. A failed encode aborts
// the whole run with qFatal, so no test ever compares against an empty fixture.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) qFatal("cannot encode a PNG fixture");
    return bytes;
}

// Frame `index` of a fixture: its picture as PNG, or for `broken` a PNG cut
// off after its header, which the icon readers list but cannot decode.
QByteArray frame_payload(QSize size, int index, int broken) {
    const QByteArray png = png_bytes(frame_picture(size, index));
    // The 40 bytes keep the 8-byte signature, the whole 25-byte IHDR chunk (33 bytes so far) and 7
    // bytes more. The stated size stays readable while the pixel data is gone. The default broken
    // index of -1 matches no frame, so every frame stays whole.
    return index == broken ? png.left(40) : png;
}

// ICO: header (reserved 0, type 1, count), one 16-byte directory entry per
// frame, then the PNG payloads in order.
QByteArray ico_bytes(const QList<QSize>& sizes, int broken = -1) {
    // The payloads are built first because each directory entry must carry its payload's length
    // and offset before any payload bytes are written.
    QList<QByteArray> payloads;
    for (int i = 0; i < sizes.size(); ++i) payloads.append(frame_payload(sizes[i], i, broken));

    QByteArray out;
    append_le16(out, 0);
    append_le16(out, 1);
    append_le16(out, quint16(sizes.size()));
    // Picture data starts after the 6-byte header and 16 bytes per directory entry; four frames
    // start it at 70. Each later offset moves on by the length of the payload before it, so the
    // payloads sit back to back in directory order.
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        out.append(char(sizes[i].width() % 256));  // 0 stands for 256
        out.append(char(sizes[i].height() % 256));
        out.append(char(0));  // colour count
        out.append(char(0));  // reserved
        append_le16(out, 1);  // planes
        append_le16(out, 32);  // bits per pixel
        // Payload length, then its offset, both little-endian, as the last two fields of the
        // 16-byte entry.
        append_le32(out, quint32(payloads[i].size()));
        append_le32(out, offset);
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray& payload : payloads) out += payload;
    return out;
}

// The PNG member type of a square size. Sizes without a type of their own
// (48, 1 × 1, non-square) go into ic07: Qt's reader decodes the PNG it finds
// whatever size the type names, which is what lets these files exist.
QByteArray icns_type(QSize size) {
    // Only squares with a listed width get their own type. A 48 × 48, a 1 × 1 or a 64 × 32 frame
    // falls through to ic07, so one file can hold several ic07 members of different sizes, which
    // the non-square and 48 rows rely on.
    if (size.width() == size.height()) {
        switch (size.width()) {
        case 16: return "icp4";
        case 32: return "icp5";
        case 64: return "icp6";
        case 128: return "ic07";
        case 256: return "ic08";
        case 512: return "ic09";
        case 1024: return "ic10";
        default: break;
        }
    }
    return "ic07";
}

// One ICNS member: its four-character type and its data.
struct IcnsMember {
    // Written verbatim as the member's first bytes. Its length is not checked, so each type given
    // here must be exactly four characters, as "TOC " with its trailing space is.
    QByteArray type;
    QByteArray data;
};

// An ICNS member's bytes: type, big-endian length (its 8-byte header
// included), data; `length` replaces the true length when given.
QByteArray icns_member(const IcnsMember& member, std::optional<quint32> length = std::nullopt) {
    QByteArray out = member.type;
    // By default the length is the data plus the 8-byte header: 5 bytes of data give 13. A given
    // length lets rows write members whose header disagrees with their data, e.g.
    // icns_member(small, 1000) claims 1000 bytes for a 13-byte member.
    append_be32(out, length.value_or(quint32(member.data.size() + 8)));
    return out + member.data;
}

// ICNS: "icns" and the big-endian file length, then the members.
QByteArray icns_file(const QList<IcnsMember>& members) {
    QByteArray body;
    for (const IcnsMember& member : members) body += icns_member(member);
    QByteArray out("icns");
    // The container length counts its own 8-byte header: {toc, large} makes a 34-byte body (16 +
    // 18), so the file states 42.
    append_be32(out, quint32(body.size() + 8));
    return out + body;
}

// An ICNS of PNG members, one per frame.
QByteArray icns_bytes(const QList<QSize>& sizes, int broken = -1) {
    QList<IcnsMember> members;
    // For the broken frame the member length is worked out from the cut data. The container stays
    // consistent, and only the PNG inside the member is short.
    for (int i = 0; i < sizes.size(); ++i) members.append({icns_type(sizes[i]), frame_payload(sizes[i], i, broken)});
    return icns_file(members);
}

// A member holding frame `index`'s picture as lossless JPEG 2000, the way
// Mac icons store their large sizes.
IcnsMember jpeg2000_member(QSize size, int index) {
    // The member type comes from icns_type, so a 256 × 256 picture lands in ic08 and a 512 × 512
    // one in ic09, as the PNG members do.
    return {icns_type(size), fixtures::jpeg2000(frame_picture(size, index))};
}

IcnsMember png_member(QSize size, int index) {
    // The PNG counterpart of jpeg2000_member, so one file can mix both encodings member by member
    // with the same seeds.
    return {icns_type(size), png_bytes(frame_picture(size, index))};
}

QList<QSize> squares(std::initializer_list<int> widths) {
    QList<QSize> sizes;
    for (int w : widths) sizes.append(QSize(w, w));
    return sizes;
}

QList<FrameInfo> frame_list(const QList<QSize>& sizes) {
    QList<FrameInfo> frames;
    // Frame numbers equal list positions here, so in the table rows the picked position and the
    // frame number are the same; pick_ties_follow_frame_numbers covers lists where they differ.
    for (int i = 0; i < sizes.size(); ++i) frames.append(FrameInfo{i, sizes[i]});
    return frames;
}

// `count` frames of 16 × 16 with `special` at index `at`.
QList<QSize> sixteens_with(int count, int at, QSize special) {
    QList<QSize> sizes(count, QSize(16, 16));
    // Replaces one 16 × 16 entry, so `at` must lie below `count`. Every other frame then ties, and
    // the special one stands out by rank alone.
    sizes[at] = special;
    return sizes;
}

// The trace as lines; each line must be ended, the last one included.
QStringList trace_lines(const std::ostringstream& trace) {
    // Splitting on '\n' leaves one empty piece after a trace that ends with a newline, and that
    // piece is dropped. A trace whose last line is unended gets a marker line that no expected
    // list holds, so the comparison fails and shows it. An empty trace splits into one empty
    // string, which is removed, giving an empty list.
    QStringList lines = QString::fromStdString(trace.str()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    else lines.append(QStringLiteral("<last line not ended>"));
    return lines;
}

int count_starting_with(const QStringList& lines, const QString& prefix) {
    int count = 0;
    // Counts the lines that begin with the prefix, wherever they are in the trace.
    for (const QString& line : lines) count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

// What the screen would show of `image`; pictures here are opaque, so this
// is the image's own pixels.
QImage pixels_of(const RasterImage& image) {
    return to_display_rgb(image);
}

QImage expected_pixels(QSize size, int index) {
    // The converted copy is what pixels_of output is compared against in every pixel check.
    return frame_picture(size, index).convertToFormat(QImage::Format_RGB888);
}

// The message IconFrames fails with for `path`, or empty when it opens.
QString frames_error(const QString& path) {
    try {
        // Only the constructor is run; the object is dropped at once. Any std::exception gives its
        // text, and an exception of another type would pass through this helper.
        IconFrames frames(path);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}


// An all-black grey PNG of `size`, written by libvips: large in pixels,
// small in bytes.
QByteArray black_png(QSize size) {
    // Called before any VImage is built, so libvips is initialised however early this helper runs.
    ensure_vips_started();
    // black() gives an all-zero one-band image, and the cast makes it 8-bit. Its 100 million
    // pixels for 10000 × 10000 are all equal, so the PNG at compression 9 stays small.
    const vips::VImage black = vips::VImage::black(size.width(), size.height()).cast(VIPS_FORMAT_UCHAR);
    void* data = nullptr;
    size_t length = 0;
    // libvips allocates the encoded buffer with glib's allocator, so it is copied into the
    // QByteArray and then released with g_free.
    black.write_to_buffer(".png", &data, &length, vips::VImage::option()->set("compression", 9));
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    g_free(data);
    return bytes;
}

// A PNG signature and IHDR chunk stating `size`, and nothing after: the
// icon readers list it, but it decodes to nothing.
QByteArray png_header_stating(QSize size) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // 13 is the IHDR data length: 4 bytes of width, 4 of height and the 5 bytes appended below.
    // The width goes through quint32, so QSize(-1, 5) writes 0xFFFFFFFF, which the "png wider than
    // an int" row needs.
    append_be32(out, 13);
    out.append("IHDR");
    append_be32(out, quint32(size.width()));
    append_be32(out, quint32(size.height()));
    out.append("\x08\x00\x00\x00\x00", 5);
    append_be32(out, 0);  // CRC, never checked this far
    return out;
}

// An ICO whose directory lists `entries` frames, entry i pointing at payload
// `of[i]`; payloads are stored once each, however many entries share one.
QByteArray ico_sharing(const QList<QByteArray>& payloads, const QList<int>& of) {
    QByteArray out;
    append_le16(out, 0);
    append_le16(out, 1);
    append_le16(out, quint16(of.size()));
    QList<quint32> offsets;
    // Offsets are taken once per distinct payload, after the whole directory. Entries that share a
    // payload point at the same bytes; 21 entries put the first payload at 6 + 336 = 342.
    quint32 offset = quint32(6 + 16 * of.size());
    for (const QByteArray& payload : payloads) {
        offsets.append(offset);
        offset += quint32(payload.size());
    }
    for (const int index : of) {
        out.append(4, '\0');  // 256 × 256 in the directory, colours, reserved
        append_le16(out, 1);
        append_le16(out, 32);
        // The length and offset of the payload this entry names, so twenty entries of payload 0
        // all repeat payload 0's pair.
        append_le32(out, quint32(payloads[index].size()));
        append_le32(out, offsets[index]);
    }
    for (const QByteArray& payload : payloads) out += payload;
    return out;
}

// What the icon-frame fuzzer found: a 1 × 1 PNG (57 bytes) whose next
// chunk (pCAL, zTXt) claims a gigabyte the file does not hold. libpng
// allocates and clears that much before it notices: seconds of work.
QByteArray png_with_gigabyte_chunk(QSize size = QSize(1, 1), const char* type = "pCAL") {
    QByteArray out = png_header_stating(size);
    // The chunk length written here is 0x3FFFFFFF, 1073741823 bytes. With its 4-byte CRC that is
    // 1073741827 bytes after the type, against the 16 bytes appended below (four, a 0, "IEND" and
    // four). That leaves 1073741811 beyond the end, the figure the oversized-chunk rows expect.
    // The file is 33 + 8 + 16 = 57 bytes.
    append_be32(out, 0x3FFFFFFFu);
    out.append(type);
    out.append(QByteArray::fromHex("aeaf3fe6"));
    append_be32(out, 0);
    out.append("IEND");
    out.append(QByteArray::fromHex("ae426082"));
    return out;
}

// Chooses which of the two icon walks and file writers a shared row runs.
enum class IconKind { Ico, Icns };
// Each value stands for one file the fallbacks test writes, renames or leaves missing before
// calling the selection.
enum class FileCase { PngNamedIcon, HeifNamedIcon, TiffNamedIcon, Missing, FirstFrameBroken };

}  // namespace

// Lets QTest columns and QFETCH carry the two enums.
Q_DECLARE_METATYPE(IconKind)
Q_DECLARE_METATYPE(FileCase)

class TestIconFrames : public QObject {
    Q_OBJECT

private:
    // Every fixture is written here. QTemporaryDir removes the directory and its contents when the
    // test object is destroyed.
    QTemporaryDir dir_;
    // Shared by write_file and the HEIF and TIFF paths in fallbacks, so no two fixtures in one run
    // get the same name.
    int file_counter_ = 0;

    QString write_file(const QString& suffix, const QByteArray& bytes) {
        // The counter goes up before use; with ".ico", the third call writes fixture3.ico. The
        // suffix must carry its own dot.
        const QString path = dir_.filePath(QStringLiteral("fixture%1%2").arg(++file_counter_).arg(suffix));
        fixtures::write_bytes(path, bytes);
        return path;
    }

private Q_SLOTS:
    // In Qt Test a failing initTestCase stops every test function from running, so no test writes
    // into a directory that does not exist.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The fixtures only prove something if Qt's icon readers see in them
    // the frames they were written with.
    void qt_reads_fixtures_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("ico 16/32/48/256") << QByteArray("ico") << squares({16, 32, 48, 256});
        QTest::newRow("ico two 32") << QByteArray("ico") << squares({32, 32});
        QTest::newRow("ico non-square") << QByteArray("ico") << QList<QSize>{{64, 16}, {32, 32}};
        QTest::newRow("icns all types") << QByteArray("icns") << squares({16, 32, 64, 128, 256, 512, 1024});
        QTest::newRow("icns 64 and 48") << QByteArray("icns") << squares({64, 48});
        QTest::newRow("icns non-square and 1x1") << QByteArray("icns") << QList<QSize>{{128, 64}, {1, 1}, {64, 32}};
        // Qt lists all 22 frames here. The stop after twenty frames in choose_icns_frame_from_file
        // therefore comes from the walk, not from the reader.
        QTest::newRow("icns 22 frames") << QByteArray("icns") << sixteens_with(22, 20, QSize(512, 512));
    }
    void qt_reads_fixtures() {
        QFETCH(QByteArray, format);
        QFETCH(QList<QSize>, sizes);
        // The format column picks both the writer and the reader, so each row checks one container
        // against Qt's plugin for it.
        const QByteArray bytes = format == "ico" ? ico_bytes(sizes) : icns_bytes(sizes);
        const QString path = write_file(QLatin1Char('.') + QString::fromLatin1(format), bytes);

        // The format is named explicitly, so the ICO or ICNS plugin reads the file whatever the
        // content sniffing would pick.
        QImageReader reader(path, format);
        QCOMPARE(reader.imageCount(), int(sizes.size()));
        for (int i = 0; i < sizes.size(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage frame = reader.read();
            QCOMPARE(frame.size(), sizes[i]);
            // Both the size and the seeded pixels must come back, which shows that frame i of the
            // file is the picture written for index i.
            QCOMPARE(frame.convertToFormat(QImage::Format_RGB888), expected_pixels(sizes[i], i));
        }
    }

    void pick_ico_frame_table_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("expected");
        // The rows pin the ICO ranking: more pixels first, then greater width, then greater
        // height, then the earlier frame. {100, 1} has 100 pixels against 400 for {20, 20}, so
        // index 1 wins. An empty list gives -1.
        QTest::newRow("empty") << QList<QSize>{} << -1;
        QTest::newRow("16/32/48/256 gives 256") << squares({16, 32, 48, 256}) << 3;
        QTest::newRow("largest first in the file") << squares({256, 16, 32}) << 0;
        QTest::newRow("two 32 gives the first") << squares({32, 32}) << 0;
        QTest::newRow("more pixels beat more width") << QList<QSize>{{100, 1}, {20, 20}} << 1;
        // All three have 1024 pixels; the 64-wide one wins on width. In the next row both have 0
        // pixels and width 0, so height 9 decides.
        QTest::newRow("equal pixels: the wider") << QList<QSize>{{16, 64}, {32, 32}, {64, 16}} << 2;
        QTest::newRow("equal pixels, width: the taller") << QList<QSize>{{0, 5}, {0, 9}} << 1;
        // The second 48 beats the 16 and then ties with the third; the tie goes to the earlier,
        // index 1.
        QTest::newRow("identical after a smaller: the earlier") << squares({16, 48, 48}) << 1;
    }
    void pick_ico_frame_table() {
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, expected);
        QCOMPARE(pick_ico_frame(frame_list(sizes)), expected);
    }

    void pick_icns_frame_table_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QList<QSize>{} << -1;
        // With every size from 16 to 1024 present, the 512 at index 4 is picked, not the largest.
        QTest::newRow("16..1024 gives 512") << squares({16, 32, 128, 256, 512, 1024}) << 4;
        // These rows demand, in either order, that 128 outranks 1024, 256 outranks 128, and 128
        // outranks a 600 square, while a 2048 square outranks 512.
        QTest::newRow("128 and 1024 gives 128") << squares({128, 1024}) << 0;
        QTest::newRow("1024 and 128 gives 128") << squares({1024, 128}) << 1;
        QTest::newRow("only 1024") << squares({1024}) << 0;
        QTest::newRow("256 beats 128") << squares({128, 256}) << 1;
        QTest::newRow("128 beats other squares below 800") << squares({600, 128}) << 1;
        QTest::newRow("a square above 1000 beats 512") << squares({512, 2048}) << 1;
        QTest::newRow("only 64 and 48 gives 64") << squares({48, 64}) << 1;
        // Any square outranks a non-square, even 16 × 16 over 512 × 256. Among non-squares only,
        // the earlier one is kept, whatever its size.
        QTest::newRow("tiny square beats non-square") << QList<QSize>{{512, 256}, {16, 16}} << 1;
        QTest::newRow("1024 beats non-square") << QList<QSize>{{512, 256}, {1024, 1024}} << 1;
        QTest::newRow("only non-square: the earlier") << QList<QSize>{{128, 64}, {256, 128}} << 0;
        // 1 × 1 and 1024 × 1024 rank equal, so list order alone decides; the next row reverses
        // them to prove it.
        QTest::newRow("1x1 before 1024: the 1x1") << QList<QSize>{{1, 1}, {1024, 1024}} << 0;
        QTest::newRow("1024 before 1x1: the 1024") << QList<QSize>{{1024, 1024}, {1, 1}} << 0;
        QTest::newRow("two 512: the earlier") << squares({16, 512, 512}) << 1;
    }
    void pick_icns_frame_table() {
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, expected);
        QCOMPARE(pick_icns_frame(frame_list(sizes)), expected);
    }

    // Equal frames go to the lower frame number, wherever they are listed.
    void pick_ties_follow_frame_numbers() {
        // Frames 5 and 2 tie at 32 × 32. Frame number 2 sits at position 1, which both picks
        // return: the result is a list position, and ties go to the lower frame number wherever it
        // is listed.
        const QList<FrameInfo> frames{{5, QSize(32, 32)}, {2, QSize(32, 32)}, {7, QSize(16, 16)}};
        QCOMPARE(pick_ico_frame(frames), 1);
        QCOMPARE(pick_icns_frame(frames), 1);
    }

    // `broken` is the frame whose data is cut off (-1: none); the walk stops
    // there and the frames before it are all it knows.
    void choose_ico_frame_from_file_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("broken");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("walked");
        QTest::addColumn<QString>("message");
        // The file walk uses the same ICO ranking as the table, so the chosen index is the one
        // pick_ico_frame would give for the walked frames.
        QTest::newRow("16/32/48/256") << squares({16, 32, 48, 256}) << -1 << 3 << 4
                                      << QStringLiteral("Loaded ICO - found 4 sizes, using largest: 256x256");
        QTest::newRow("two 32: the first") << squares({32, 32}) << -1 << 0 << 2
                                           << QStringLiteral("Loaded ICO - found 2 sizes, using largest: 32x32");
        QTest::newRow("equal pixels: the wider") << QList<QSize>{{32, 32}, {64, 16}} << -1 << 1 << 2
                                                 << QStringLiteral("Loaded ICO - found 2 sizes, using largest: 64x16");
        // All 25 entries are walked and the last one, 48 × 48, wins; ICO has no frame cap, unlike
        // ICNS below.
        QTest::newRow("no frame limit") << sixteens_with(25, 24, QSize(48, 48)) << -1 << 24 << 25
                                        << QStringLiteral("Loaded ICO - found 25 sizes, using largest: 48x48");
        // The 256 at frame 2 outranks the 32 found so far, so it is decoded. Its cut data ends the
        // walk with two frames, and the 32 at index 1 is chosen.
        QTest::newRow("broken frame ends the walk") << squares({16, 32, 256, 48}) << 2 << 1 << 2
                                                    << QStringLiteral("Loaded ICO - found 2 sizes, using largest: 32x32");
    }
    void choose_ico_frame_from_file() {
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, broken);
        QFETCH(int, expected);
        QFETCH(int, walked);
        QFETCH(QString, message);
        const QString path = write_file(QStringLiteral(".ico"), ico_bytes(sizes, broken));
        // A 7 × 5 picture of seed 99 matches no frame in the file, so the pixel check below shows
        // that the image came from the file's frames.
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));

        std::ostringstream trace;
        const IconFrameChoice choice = choose_ico_frame(path, decoded, trace);

        QCOMPARE(pixels_of(choice.image), expected_pixels(sizes[expected], expected));
        QVERIFY(choice.message.has_value());
        QCOMPARE(choice.message->text, message);
        // Every walked row carries a 5000 ms message.
        QCOMPARE(choice.message->timeout_ms, 5000);
        const QStringList lines = trace_lines(trace);
        QCOMPARE(count_starting_with(lines, QStringLiteral("Found ICO size: ")), walked);
        // One "Found" line per walked frame and one closing line, nothing else.
        QCOMPARE(lines.size(), walked + 1);
        QCOMPARE(lines.last(), QStringLiteral("Loaded ICO - using largest size: (%1, %2)")
                                   .arg(sizes[expected].width())
                                   .arg(sizes[expected].height()));
    }

    void choose_icns_frame_from_file_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("broken");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("walked");
        QTest::addColumn<QString>("message");
        QTest::newRow("16..1024 gives 512") << squares({16, 32, 128, 256, 512, 1024}) << -1 << 4 << 6
                                            << QStringLiteral("Loaded ICNS - selected 512x512 from 6 frames");
        QTest::newRow("128 and 1024 gives 128") << squares({128, 1024}) << -1 << 0 << 2
                                                << QStringLiteral("Loaded ICNS - selected 128x128 from 2 frames");
        // The "(display capped at 512px)" suffix appears in the rows whose chosen width is above
        // 512: 1024 here, 1024 × 64 below, and 600 × 400 in first_frame_is_decoded_once.
        QTest::newRow("only 1024, capped") << squares({1024}) << -1 << 0 << 1
                                           << QStringLiteral("Loaded ICNS - selected 1024x1024 from 1 frames (display capped at 512px)");
        QTest::newRow("64 and 48 gives 64") << squares({48, 64}) << -1 << 1 << 2
                                            << QStringLiteral("Loaded ICNS - selected 64x64 from 2 frames");
        QTest::newRow("square beats non-square") << QList<QSize>{{128, 64}, {32, 32}} << -1 << 1 << 2
                                                 << QStringLiteral("Loaded ICNS - selected 32x32 from 2 frames");
        QTest::newRow("only non-square: the earlier") << QList<QSize>{{1024, 64}, {128, 64}} << -1 << 0 << 2
                                                      << QStringLiteral("Loaded ICNS - selected 1024x64 from 2 frames (display capped at 512px)");
        QTest::newRow("1x1 ties 1024: the earlier") << QList<QSize>{{1, 1}, {1024, 1024}} << -1 << 0 << 2
                                                    << QStringLiteral("Loaded ICNS - selected 1x1 from 2 frames");
        QTest::newRow("the twentieth frame is looked at") << sixteens_with(20, 19, QSize(512, 512)) << -1 << 19 << 20
                                                          << QStringLiteral("Loaded ICNS - selected 512x512 from 20 frames");
        // With 22 frames only twenty are walked. The 512 at frame 20 is never read, the twenty 16s
        // tie, and frame 0 wins, while the message counts 20 frames.
        QTest::newRow("the twenty-first frame is not") << sixteens_with(22, 20, QSize(512, 512)) << -1 << 0 << 20
                                                       << QStringLiteral("Loaded ICNS - selected 16x16 from 20 frames");
        // The 512 at frame 2 outranks the 128, so it is decoded. Its failure ends the walk after
        // two frames.
        QTest::newRow("broken frame ends the walk") << squares({16, 128, 512, 256}) << 2 << 1 << 2
                                                    << QStringLiteral("Loaded ICNS - selected 128x128 from 2 frames");
    }
    void choose_icns_frame_from_file() {
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, broken);
        QFETCH(int, expected);
        QFETCH(int, walked);
        QFETCH(QString, message);
        const QString path = write_file(QStringLiteral(".icns"), icns_bytes(sizes, broken));
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));

        std::ostringstream trace;
        const IconFrameChoice choice = choose_icns_frame(path, decoded, trace);

        QCOMPARE(pixels_of(choice.image), expected_pixels(sizes[expected], expected));
        QVERIFY(choice.message.has_value());
        QCOMPARE(choice.message->text, message);
        QCOMPARE(choice.message->timeout_ms, 5000);
        const QStringList lines = trace_lines(trace);
        // The trace is the initial-load line, one line per walked frame and the selection line, so
        // walked + 2 lines. lines[walked] is the last frame line: walked 6 gives lines[6] = "
        // Frame 5: ...".
        QCOMPARE(lines.size(), walked + 2);
        QCOMPARE(lines.first(), QStringLiteral("ICNS initial load: (7, 5)"));
        QCOMPARE(count_starting_with(lines, QStringLiteral("  Frame ")), walked);
        QCOMPARE(lines[walked], QStringLiteral("  Frame %1: (%2, %3)")
                                    .arg(walked - 1)
                                    .arg(sizes[walked - 1].width())
                                    .arg(sizes[walked - 1].height()));
        QCOMPARE(lines.last(), QStringLiteral("Selected ICNS frame %1 at (%2, %3)")
                                   .arg(expected)
                                   .arg(sizes[expected].width())
                                   .arg(sizes[expected].height()));
    }

    // The whole console trace of a walk, line by line.
    void ico_trace() {
        // The frames are listed out of size order; the trace follows file order and then names
        // 256. No line reports the first decode for ICO, unlike ICNS.
        const QString path = write_file(QStringLiteral(".ico"), ico_bytes({{16, 16}, {256, 256}, {48, 48}, {32, 32}}));
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(16, 16), 0));
        std::ostringstream trace;
        choose_ico_frame(path, decoded, trace);
        QCOMPARE(trace_lines(trace), (QStringList{
                                         QStringLiteral("Found ICO size: (16, 16)"),
                                         QStringLiteral("Found ICO size: (256, 256)"),
                                         QStringLiteral("Found ICO size: (48, 48)"),
                                         QStringLiteral("Found ICO size: (32, 32)"),
                                         QStringLiteral("Loaded ICO - using largest size: (256, 256)"),
                                     }));
    }

    void icns_trace() {
        // The 1024 and the 512 are both present, and 512 at frame 2 is chosen. The initial-load
        // line reports the size of the decode passed in, here 16 × 16.
        const QString path = write_file(QStringLiteral(".icns"), icns_bytes(squares({16, 1024, 512, 32})));
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(16, 16), 0));
        std::ostringstream trace;
        choose_icns_frame(path, decoded, trace);
        QCOMPARE(trace_lines(trace), (QStringList{
                                         QStringLiteral("ICNS initial load: (16, 16)"),
                                         QStringLiteral("  Frame 0: (16, 16)"),
                                         QStringLiteral("  Frame 1: (1024, 1024)"),
                                         QStringLiteral("  Frame 2: (512, 512)"),
                                         QStringLiteral("  Frame 3: (32, 32)"),
                                         QStringLiteral("Selected ICNS frame 2 at (512, 512)"),
                                     }));
    }

    // Icon files made by other tools, opened the way Open does it: the first
    // decode, then the selection.
    void corpus_trace_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("walk");
        QTest::addColumn<QString>("message");
        QTest::newRow("pillow.ico") << QStringLiteral("ico/pillow.ico")
                                    << QStringList{
                                           QStringLiteral("Found ICO size: (256, 256)"),
                                           QStringLiteral("Found ICO size: (48, 48)"),
                                           QStringLiteral("Found ICO size: (32, 32)"),
                                           QStringLiteral("Found ICO size: (24, 24)"),
                                           QStringLiteral("Found ICO size: (16, 16)"),
                                           QStringLiteral("Loaded ICO - using largest size: (256, 256)"),
                                       }
                                    << QStringLiteral("Loaded ICO - found 5 sizes, using largest: 256x256");
        QTest::newRow("python.ico") << QStringLiteral("ico/python.ico")
                                    << QStringList{
                                           QStringLiteral("Found ICO size: (16, 16)"),
                                           QStringLiteral("Found ICO size: (32, 32)"),
                                           QStringLiteral("Found ICO size: (48, 48)"),
                                           QStringLiteral("Loaded ICO - using largest size: (48, 48)"),
                                       }
                                    << QStringLiteral("Loaded ICO - found 3 sizes, using largest: 48x48");
        QTest::newRow("pillow2.icns") << QStringLiteral("icns/pillow2.icns")
                                      << QStringList{
                                             QStringLiteral("  Frame 0: (16, 16)"),
                                             QStringLiteral("  Frame 1: (32, 32)"),
                                             QStringLiteral("  Frame 2: (128, 128)"),
                                             QStringLiteral("  Frame 3: (256, 256)"),
                                             QStringLiteral("  Frame 4: (512, 512)"),
                                             QStringLiteral("Selected ICNS frame 4 at (512, 512)"),
                                         }
                                      << QStringLiteral("Loaded ICNS - selected 512x512 from 5 frames");
        // Two 512 members (ic09 and ic14): the earlier one wins.
        // Every member JPEG 2000.
        QTest::newRow("pillow3.icns") << QStringLiteral("icns/pillow3.icns")
                                      << QStringList{
                                             QStringLiteral("  Frame 0: (128, 128)"),
                                             QStringLiteral("  Frame 1: (256, 256)"),
                                             QStringLiteral("  Frame 2: (512, 512)"),
                                             QStringLiteral("  Frame 3: (1024, 1024)"),
                                             QStringLiteral("  Frame 4: (32, 32)"),
                                             QStringLiteral("  Frame 5: (64, 64)"),
                                             QStringLiteral("  Frame 6: (256, 256)"),
                                             QStringLiteral("  Frame 7: (512, 512)"),
                                             QStringLiteral("Selected ICNS frame 2 at (512, 512)"),
                                         }
                                      << QStringLiteral("Loaded ICNS - selected 512x512 from 8 frames");
        QTest::newRow("pillow.icns") << QStringLiteral("icns/pillow.icns")
                                     << QStringList{
                                            QStringLiteral("  Frame 0: (256, 256)"),
                                            QStringLiteral("  Frame 1: (1024, 1024)"),
                                            QStringLiteral("  Frame 2: (256, 256)"),
                                            QStringLiteral("  Frame 3: (512, 512)"),
                                            QStringLiteral("  Frame 4: (64, 64)"),
                                            QStringLiteral("  Frame 5: (128, 128)"),
                                            QStringLiteral("  Frame 6: (32, 32)"),
                                            QStringLiteral("  Frame 7: (32, 32)"),
                                            QStringLiteral("  Frame 8: (16, 16)"),
                                            QStringLiteral("  Frame 9: (512, 512)"),
                                            QStringLiteral("Selected ICNS frame 3 at (512, 512)"),
                                        }
                                     << QStringLiteral("Loaded ICNS - selected 512x512 from 10 frames");
    }
    void corpus_trace() {
        QFETCH(QString, file);
        QFETCH(QStringList, walk);
        QFETCH(QString, message);
        // The corpus location is a compile-time definition. A row whose file is absent is skipped,
        // not failed.
        const QString path = QDir(QStringLiteral(QUORVANE_CORPUS_DIR)).filePath(file);
        if (!QFileInfo::exists(path)) QSKIP("the shared image corpus is not available");

        // decode_image is the first decode that Open does, and its result goes into the selection,
        // as it does there.
        const RasterImage decoded = decode_image(path);
        std::ostringstream trace;
        const bool icns = file.endsWith(QLatin1String(".icns"));
        const IconFrameChoice choice =
            icns ? choose_icns_frame(path, decoded, trace) : choose_ico_frame(path, decoded, trace);

        QStringList expected = walk;
        if (icns) {
            // The ICNS trace opens with the size of that decode, which depends on what
            // decode_image makes of the file, so it is built from decoded and not written into the
            // row.
            expected.prepend(QStringLiteral("ICNS initial load: (%1, %2)").arg(decoded.width()).arg(decoded.height()));
        }
        QCOMPARE(trace_lines(trace), expected);
        QVERIFY(choice.message.has_value());
        QCOMPARE(choice.message->text, message);
    }

    // Finding an element in the container without trusting its lengths.
    void icns_elements_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<qint64>("offset");  // of the data; -1: not found
        QTest::addColumn<qint64>("length");

        // Member sizes with the 8-byte header: toc 16, small 13, large 18, other_large 11. The
        // offsets below are sums of these.
        const IcnsMember toc{"TOC ", QByteArray(8, 'T')};
        const IcnsMember small{"icp4", QByteArray(5, 'a')};
        const IcnsMember large{"ic08", QByteArray(10, 'b')};
        const IcnsMember other_large{"ic08", QByteArray(3, 'c')};
        // Overwrites only the container's big-endian length at bytes 4 to 7; the members stay as
        // written.
        const auto with_length = [](const QByteArray& file, quint32 length) {
            QByteArray out = file;
            qToBigEndian(length, out.data() + 4);
            return out;
        };
        const QByteArray two = icns_file({toc, large});
        // A container header whose length says nothing: the file decides.
        const QByteArray unsized("icns\0\0\0\0", 8);
        // 8 bytes of container header, 16 of table of contents and 8 of member header put the ic08
        // data at 32.
        QTest::newRow("after the table of contents") << two << QByteArray("ic08") << 0 << qint64(32) << qint64(10);
        // The occurrence is zero-based: 1 is the second ic08, whose data starts at 8 + 18 + 13 + 8
        // = 47 and holds 3 bytes.
        QTest::newRow("the second of a type") << icns_file({large, small, other_large}) << QByteArray("ic08") << 1
                                               << qint64(8 + 18 + 13 + 8) << qint64(3);
        QTest::newRow("no such type") << two << QByteArray("ic09") << 0 << qint64(-1) << qint64(0);
        QTest::newRow("no such occurrence") << two << QByteArray("ic08") << 1 << qint64(-1) << qint64(0);
        QTest::newRow("not an icns file") << QByteArray("icnx") + two.mid(4) << QByteArray("ic08") << 0 << qint64(-1)
                                          << qint64(0);
        QTest::newRow("empty file") << QByteArray() << QByteArray("ic08") << 0 << qint64(-1) << qint64(0);
        QTest::newRow("file ends inside the container header") << QByteArray("icns\0\0", 6) << QByteArray("ic08") << 0
                                                               << qint64(-1) << qint64(0);
        // small claims 1000 bytes in a 39-byte file (8 + 13 + 18). The walk stops there instead of
        // trusting or skipping it, so the well-formed ic08 after it is never reached.
        QTest::newRow("a member past the end ends the walk")
            << unsized + icns_member(small, 1000) + icns_member(large) << QByteArray("ic08") << 0
            << qint64(-1) << qint64(0);
        // From offset 8, a length of 19 would end at byte 27 of a 26-byte file. The next row's 18
        // ends exactly at 26 and is found at 16 with 10 bytes.
        QTest::newRow("a member past the end is not found")
            << unsized + icns_member(large, 19) << QByteArray("ic08") << 0 << qint64(-1)
            << qint64(0);
        QTest::newRow("a member up to the end is found")
            << unsized + icns_member(large, 18) << QByteArray("ic08") << 0 << qint64(16)
            << qint64(10);
        // A length below the 8-byte header, 0 included, would not move the walk forward past the
        // member, so it ends the walk.
        QTest::newRow("a length below 8 ends the walk")
            << unsized + icns_member(small, 7) + icns_member(large) << QByteArray("ic08") << 0
            << qint64(-1) << qint64(0);
        QTest::newRow("a zero length ends the walk")
            << unsized + icns_member(small, 0) + icns_member(large) << QByteArray("ic08") << 0
            << qint64(-1) << qint64(0);
        // Six bytes of a member header after a whole member: no length can be read, so nothing is
        // found.
        QTest::newRow("file ends inside a member header") << unsized + icns_member(small) + QByteArray("ic08\0\0", 6)
                                                          << QByteArray("ic08") << 0 << qint64(-1) << qint64(0);
        // The container claims 21 bytes, 8 + small's 13, so the ic08 that starts at 21 lies
        // outside it, although the file holds it.
        QTest::newRow("nothing past the container's own length")
            << with_length(icns_file({small, large}), 8 + 13) << QByteArray("ic08") << 0 << qint64(-1) << qint64(0);
        // A container length of 0xFFFFFFFF is bounded by the file's end, and the member is still
        // found at 32.
        QTest::newRow("a container longer than the file ends with it")
            << with_length(two, 0xFFFFFFFFu) << QByteArray("ic08") << 0 << qint64(32) << qint64(10);
    }
    void icns_elements() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, type);
        QFETCH(int, occurrence);
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const std::optional<IcnsElement> element = find_icns_element(device, type, occurrence);
        // A negative expected offset means the element must be absent; the length column is then
        // not checked.
        if (offset < 0) {
            QVERIFY(!element.has_value());
            return;
        }
        QVERIFY(element.has_value());
        QCOMPARE(element->type, type);
        QCOMPARE(element->data_offset, offset);
        QCOMPARE(element->data_length, length);
    }

    // Mac icons store their large sizes as JPEG 2000, which Qt's reader
    // lists but cannot decode: they are frames like the PNG ones, in the
    // first decode and in the walk.
    void jpeg2000_members_are_frames() {
        const QList<QSize> sizes = squares({16, 32, 128, 256, 512});
        // Members 0 to 2 are PNG and 3 to 4 JPEG 2000, so the largest sizes can only come from the
        // JPEG 2000 decode.
        const QString path = write_file(QStringLiteral(".icns"),
                                        icns_file({png_member(sizes[0], 0), png_member(sizes[1], 1),
                                                   png_member(sizes[2], 2), jpeg2000_member(sizes[3], 3),
                                                   jpeg2000_member(sizes[4], 4)}));
        const RasterImage decoded = decode_image(path);
        // The first decode reads the first member, the 16 × 16 PNG, and reports ICNS as its
        // format.
        QCOMPARE(decoded.format().value_or(QString()), QStringLiteral("ICNS"));
        QCOMPARE(pixels_of(decoded), expected_pixels(sizes[0], 0));

        std::ostringstream trace;
        const IconFrameChoice choice = choose_icns_frame(path, decoded, trace);
        QCOMPARE(trace_lines(trace), (QStringList{
                                         QStringLiteral("ICNS initial load: (16, 16)"),
                                         QStringLiteral("  Frame 0: (16, 16)"),
                                         QStringLiteral("  Frame 1: (32, 32)"),
                                         QStringLiteral("  Frame 2: (128, 128)"),
                                         QStringLiteral("  Frame 3: (256, 256)"),
                                         QStringLiteral("  Frame 4: (512, 512)"),
                                         QStringLiteral("Selected ICNS frame 4 at (512, 512)"),
                                     }));
        QVERIFY(choice.message.has_value());
        QCOMPARE(choice.message->text, QStringLiteral("Loaded ICNS - selected 512x512 from 5 frames"));
        // The choice taken from a JPEG 2000 member still reports ICNS, and its pixels are member
        // 4's seed.
        QCOMPARE(choice.image.format().value_or(QString()), QStringLiteral("ICNS"));
        QCOMPARE(pixels_of(choice.image), expected_pixels(sizes[4], 4));
    }

    // A file whose every member is JPEG 2000 opens at its first; a type that
    // comes twice gives each frame its own member.
    void jpeg2000_only_and_repeated_types() {
        const QSize size(64, 64);
        // Both 64 × 64 pictures get type icp6, so the type comes twice, while the seeds 0 and 1
        // tell the members apart.
        const QString path = write_file(QStringLiteral(".icns"),
                                        icns_file({jpeg2000_member(size, 0), jpeg2000_member(size, 1)}));
        const RasterImage decoded = decode_image(path);
        QCOMPARE(pixels_of(decoded), expected_pixels(size, 0));

        IconFrames frames(path);
        // Seeking to 1 reaches the second icp6 member and not the first again; seeking back to 0
        // works, and 2 lies past the two frames.
        QVERIFY(frames.seek(1));
        QCOMPARE(frames.size(), size);
        QCOMPARE(pixels_of(frames.copy()), expected_pixels(size, 1));
        QVERIFY(frames.seek(0));
        QCOMPARE(pixels_of(frames.copy()), expected_pixels(size, 0));
        QVERIFY(!frames.seek(2));
    }

    // A JPEG 2000 member that cannot be decoded ends the walk like any
    // broken frame; as the first member it fails the open with the cause.
    void broken_jpeg2000_members_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("cause");  // a part of the first decode's message
        // The header claims 100000 × 100000, ten billion pixels, and the error message must
        // contain "too large".
        QTest::newRow("header beyond the pixel limit") << fixtures::jpeg2000_claiming(100000, 100000)
                                                       << QStringLiteral("too large");
        const QByteArray whole = fixtures::jpeg2000(frame_picture(QSize(256, 256), 7));
        // An empty cause is contained in any string, so this row only demands a non-empty message
        // that differs from the generic one.
        QTest::newRow("cut off") << whole.left(whole.size() / 2) << QString();
    }
    void broken_jpeg2000_members() {
        QFETCH(QByteArray, data);
        QFETCH(QString, cause);
        const IcnsMember broken{"ic08", data};

        const QString later = write_file(QStringLiteral(".icns"),
                                         icns_file({png_member(QSize(16, 16), 0), broken, png_member(QSize(512, 512), 2)}));
        const RasterImage decoded = decode_image(later);
        std::ostringstream trace;
        const IconFrameChoice choice = choose_icns_frame(later, decoded, trace);
        QCOMPARE(trace_lines(trace), (QStringList{
                                         QStringLiteral("ICNS initial load: (16, 16)"),
                                         QStringLiteral("  Frame 0: (16, 16)"),
                                         QStringLiteral("Selected ICNS frame 0 at (16, 16)"),
                                     }));
        QCOMPARE(pixels_of(choice.image), expected_pixels(QSize(16, 16), 0));

        // With the broken member first, the open itself must fail with an ImagingError that names
        // a real cause.
        const QString first = write_file(QStringLiteral(".icns"), icns_file({broken, png_member(QSize(32, 32), 1)}));
        try {
            decode_image(first);
            QFAIL("an icon whose first member cannot be decoded opened");
        } catch (const ImagingError& error) {
            QVERIFY(!error.message().trimmed().isEmpty());
            QVERIFY2(error.message() != QLatin1String("the imaging library stopped without giving a reason"),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(cause), qPrintable(error.message()));
        }
    }


    // A frame whose own header states a size that cannot beat the best so
    // far is passed over undecoded: a broken one among them no longer ends
    // the walk. One that could win is decoded, and ends it when it fails.
    void losing_frames_are_not_decoded_data() {
        QTest::addColumn<IconKind>("kind");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("broken");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("walked");
        // The 32 cannot beat the 256, so it is passed over undecoded, and the walk goes on through
        // all 3 frames; the next row shows that an equal 64 is passed over too, since ties go to
        // the earlier.
        QTest::newRow("ico: broken smaller frame") << IconKind::Ico << squares({256, 32, 48}) << 1 << 0 << 3;
        QTest::newRow("ico: broken equal frame") << IconKind::Ico << squares({64, 64, 16}) << 1 << 0 << 3;
        // The 256 outranks the 16, so it is decoded; its failure ends the walk with 1 frame.
        QTest::newRow("ico: broken larger frame") << IconKind::Ico << squares({16, 256, 32}) << 1 << 0 << 1;
        // The 16 ranks below the 512 under the ICNS rules and is passed over; in the next row the
        // 512 outranks the 16, is decoded and ends the walk.
        QTest::newRow("icns: broken lower-ranked frame") << IconKind::Icns << squares({512, 16, 1024}) << 1 << 0 << 3;
        QTest::newRow("icns: broken higher-ranked frame") << IconKind::Icns << squares({16, 512, 32}) << 1 << 0 << 1;
    }
    void losing_frames_are_not_decoded() {
        QFETCH(IconKind, kind);
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, broken);
        QFETCH(int, expected);
        QFETCH(int, walked);
        const bool ico = kind == IconKind::Ico;
        const QString path = write_file(ico ? QStringLiteral(".ico") : QStringLiteral(".icns"),
                                        ico ? ico_bytes(sizes, broken) : icns_bytes(sizes, broken));
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));
        std::ostringstream trace;
        const IconFrameChoice choice = ico ? choose_ico_frame(path, decoded, trace) : choose_icns_frame(path, decoded, trace);
        QCOMPARE(pixels_of(choice.image), expected_pixels(sizes[expected], expected));
        const QStringList lines = trace_lines(trace);
        // Frames passed over still get their trace line, so walked counts them as well as the
        // decoded ones.
        QCOMPARE(count_starting_with(lines, ico ? QStringLiteral("Found ICO size: ") : QStringLiteral("  Frame ")), walked);
        for (int i = 0; i < walked; ++i) {
            const QString size = QStringLiteral("(%1, %2)").arg(sizes[i].width()).arg(sizes[i].height());
            // Each walked frame's line must be present, with frame i's own size.
            QVERIFY2(lines.contains(ico ? QStringLiteral("Found ICO size: ") + size
                                        : QStringLiteral("  Frame %1: ").arg(i) + size),
                     qPrintable(lines.join(QLatin1Char('\n'))));
        }
    }

    // Twenty entries sharing one 100-megapixel picture once held twenty
    // copies of it (8 GB); a frame claiming still more after it is beyond
    // what one walk decodes.
    void many_entries_of_one_huge_picture_data() {
        QTest::addColumn<bool>("larger_after");
        QTest::addColumn<QStringList>("tail");  // the trace after the twenty "Found" lines
        QTest::addColumn<QString>("message");
        QTest::newRow("twenty entries") << false
                                        << QStringList{QStringLiteral("Loaded ICO - using largest size: (10000, 10000)")}
                                        << QStringLiteral("Loaded ICO - found 20 sizes, using largest: 10000x10000");
        QTest::newRow("then a wider frame")
            << true
            << QStringList{QStringLiteral("ICO frame walk stopped at frame 20: the frames hold more than 150000000 "
                                          "pixels, choosing among those found so far"),
                           QStringLiteral("Loaded ICO - using largest size: (10000, 10000)")}
            << QStringLiteral("Loaded ICO - found 20 sizes, using largest: 10000x10000");
    }
    void many_entries_of_one_huge_picture() {
        QFETCH(bool, larger_after);
        QFETCH(QStringList, tail);
        QFETCH(QString, message);
        // Static, so the 100-megapixel PNG is encoded once and kept for both rows.
        static const QByteArray huge = black_png(QSize(10000, 10000));
        QList<int> entries(20, 0);
        // Twenty entries share payload 0. The first row passes only if repeated entries of one
        // payload do not add up toward the 150000000-pixel limit, since twenty times 100 million
        // would pass it.
        if (larger_after) entries.append(1);
        const QString path = write_file(QStringLiteral(".ico"),
                                        ico_sharing({huge, png_header_stating(QSize(20000, 5000))}, entries));
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));
        std::ostringstream trace;
        const IconFrameChoice choice = choose_ico_frame(path, decoded, trace);
        // The chosen image is the decoded 10000 × 10000 picture in both rows; the header-only
        // entry is never decoded.
        QCOMPARE(choice.image.width(), 10000);
        QCOMPARE(choice.image.height(), 10000);
        QVERIFY(choice.message.has_value());
        QCOMPARE(choice.message->text, message);
        const QStringList lines = trace_lines(trace);
        QCOMPARE(lines.mid(0, 20), QStringList(20, QStringLiteral("Found ICO size: (10000, 10000)")));
        QCOMPARE(lines.mid(20), tail);
    }

    // The open decodes an icon file's first frame; the walk takes that
    // decode as its frame 0 rather than decoding the entry again, and passes
    // over the identical entries after it. A file replaced in between is
    // decoded afresh.
    void first_frame_is_decoded_once_data() {
        QTest::addColumn<IconKind>("kind");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("ico") << IconKind::Ico << false;
        QTest::newRow("icns") << IconKind::Icns << false;
        QTest::newRow("ico replaced since") << IconKind::Ico << true;
        QTest::newRow("icns replaced since") << IconKind::Icns << true;
    }
    void first_frame_is_decoded_once() {
        QFETCH(IconKind, kind);
        QFETCH(bool, replaced);
        const bool ico = kind == IconKind::Ico;
        const QSize size(600, 400);
        const auto icon_of = [&](int seed) {
            const QByteArray png = png_bytes(frame_picture(size, seed));
            // ICO shares one payload among 20 entries; ICNS repeats the same PNG in 20 ic10
            // members. Either way, all 20 frames are identical.
            return ico ? ico_sharing({png}, QList<int>(20, 0)) : icns_file(QList<IcnsMember>(20, {"ic10", png}));
        };
        const QString path = write_file(ico ? QStringLiteral(".ico") : QStringLiteral(".icns"), icon_of(5));
        const RasterImage decoded = decode_image(path);
        QCOMPARE(pixels_of(decoded), expected_pixels(size, 5));
        if (replaced) {
            // QFile::rename fails when the target exists, so the old file is removed first and the
            // seed-6 icon takes its path.
            const QString other = write_file(QStringLiteral(".new"), icon_of(6));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(other, path));
        }

        std::ostringstream trace;
        const IconFrameChoice choice = ico ? choose_ico_frame(path, decoded, trace) : choose_icns_frame(path, decoded, trace);

        // Shared pixels show that the walk took the open's decode as frame 0. After a replacement
        // it must decode again and return the new pixels.
        QCOMPARE(choice.image.shares_pixels_with(decoded), !replaced);
        QCOMPARE(pixels_of(choice.image), expected_pixels(size, replaced ? 6 : 5));
        QCOMPARE(choice.image.format().value_or(QString()), ico ? QStringLiteral("ICO") : QStringLiteral("ICNS"));
        QVERIFY(choice.message.has_value());
        QStringList expected;
        if (ico) {
            expected = QStringList(20, QStringLiteral("Found ICO size: (600, 400)"));
            expected << QStringLiteral("Loaded ICO - using largest size: (600, 400)");
            // All 20 ICO entries tie, and the first is used.
            QCOMPARE(choice.message->text, QStringLiteral("Loaded ICO - found 20 sizes, using largest: 600x400"));
        } else {
            expected << QStringLiteral("ICNS initial load: (600, 400)");
            // All 20 members are walked, within the twenty-frame limit, and frame 0 wins the tie.
            // The message carries the cap because 600 is above 512.
            for (int n = 0; n < 20; ++n) expected << QStringLiteral("  Frame %1: (600, 400)").arg(n);
            expected << QStringLiteral("Selected ICNS frame 0 at (600, 400)");
            QCOMPARE(choice.message->text,
                     QStringLiteral("Loaded ICNS - selected 600x400 from 20 frames (display capped at 512px)"));
        }
        QCOMPARE(trace_lines(trace), expected);
    }

    // The size an entry's own header states, read without decoding it.
    void stored_picture_sizes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected");  // invalid: none
        const QByteArray png = png_bytes(frame_picture(QSize(21, 13), 1));
        const QByteArray jp2 = fixtures::jpeg2000(frame_picture(QSize(19, 11), 2));
        QTest::newRow("png") << png << QSize(21, 13);
        // 24 bytes are the signature (8), the IHDR length (4) and type (4), width (4) and height
        // (4). Cutting to 23 loses a height byte, so no size is given.
        QTest::newRow("png header only") << png.left(24) << QSize(21, 13);
        QTest::newRow("png cut in its header") << png.left(23) << QSize();
        // A zero width gives no size, although the header is complete.
        QTest::newRow("png of zero width") << png_header_stating(QSize(0, 5)) << QSize();
        // 0xFFFFFFFF does not fit an int, and the expected width is 2147483647, not a negative
        // number.
        QTest::newRow("png wider than an int") << png_header_stating(QSize(-1, 5)) << QSize(2147483647, 5);
        QTest::newRow("jpeg 2000") << jp2 << QSize(19, 11);
        QTest::newRow("jpeg 2000 claiming") << fixtures::jpeg2000_claiming(100000, 70000) << QSize(100000, 70000);
        // A box's 4-byte length comes just before its type, so this is where the header box
        // starts.
        const qsizetype header_box = jp2.indexOf("jp2h") - 4;
        // Cutting 20 bytes into the header box leaves it incomplete, and no size is given.
        QTest::newRow("jpeg 2000 cut in its header box") << jp2.left(header_box + 20) << QSize();
        QByteArray runaway = jp2;
        // The header box now claims 0x7FFFFFF0 bytes, far past the file's end, and must give no
        // size instead of being read.
        qToBigEndian<quint32>(0x7FFFFFF0u, runaway.data() + header_box);
        QTest::newRow("jpeg 2000 header box past the end") << runaway << QSize();
        // Forty bytes that start neither a PNG nor a JPEG 2000 picture give no size, as does an
        // empty array.
        QTest::newRow("bitmap") << QByteArray(40, '\x28') << QSize();
        QTest::newRow("nothing") << QByteArray() << QSize();
    }
    void stored_picture_sizes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const std::optional<QSize> size = stored_picture_size(bytes);
        QCOMPARE(size.value_or(QSize()), expected);
    }

    // An element claiming more than the file holds is refused before Qt's
    // reader asks for that many bytes.
    void icns_element_lengths_are_checked_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        const IcnsMember picture = png_member(QSize(16, 16), 0);
        const QByteArray good = icns_file({picture});
        QTest::newRow("sound file") << good << false;
        // 8 bytes of container, 8 of member header and 166 of data make 182. The member claims
        // 0x7FFFFFF8 bytes.
        QByteArray claims = QByteArray("icns") + QByteArray(4, '\0') + icns_member({"ic08", QByteArray(166, 'x')}, 0x7FFFFFF8u);
        // The container length is set to the file's true size, so only the element's length is
        // wrong.
        qToBigEndian<quint32>(quint32(claims.size()), claims.data() + 4);
        QTest::newRow("182 bytes, an element of 2 GiB") << claims << true;
        QByteArray short_element = QByteArray("icns") + QByteArray(4, '\0') + icns_member(picture) +
                                   icns_member({"ic07", QByteArray(8, 'z')}, 4);
        qToBigEndian<quint32>(quint32(short_element.size()), short_element.data() + 4);
        QTest::newRow("an element shorter than its header") << short_element << true;
        // A table-of-contents entry naming ic08 with 0x7FFFFFF0 bytes is refused, although the
        // ic08 member itself is whole.
        const QByteArray toc_body = QByteArray("ic08") + QByteArray("\x7f\xff\xff\xf0", 4);
        QByteArray toc = icns_file({{"TOC ", toc_body}, {"ic08", picture.data}});
        QTest::newRow("a table of contents entry of 2 GiB") << toc << true;
        QByteArray sound_toc_body("ic08");
        // The table of contents gives ic08 its true length, data plus 8, and the file must pass
        // and decode.
        append_be32(sound_toc_body, quint32(picture.data.size() + 8));
        QTest::newRow("a sound table of contents") << icns_file({{"TOC ", sound_toc_body}, {"ic08", picture.data}})
                                                  << false;
        QTest::newRow("inside a variant container")
            << icns_file({picture, {"tile", icns_member({"ic08", QByteArray(4, 'y')}, 0x7FFFFFF0u)}}) << true;
    }
    void icns_element_lengths_are_checked() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QString error;
        try {
            check_icns_elements(device);
        } catch (const ImagingError& e) {
            error = e.message();
        }
        // An error text appears exactly in the refused rows.
        QCOMPARE(!error.isEmpty(), refused);
        const QString path = write_file(QStringLiteral(".icns"), bytes);
        if (!refused) {
            QCOMPARE(decode_image(path).width(), 16);
            return;
        }
        // The refusal starts with this phrase, and decode_image and IconFrames must both fail with
        // the same text.
        QVERIFY2(error.startsWith(QLatin1String("the file is damaged or incomplete (")), qPrintable(error));
        try {
            decode_image(path);
            QFAIL("a file with an element past its end was decoded");
        } catch (const ImagingError& e) {
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(frames_error(path), error);
    }

    // Chunks claiming more than a picture holds are refused before Qt's PNG
    // reader sees them: the whole file, or one icon entry.
    void oversized_png_chunks_in_icons_data() {
        QTest::addColumn<IconKind>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // The 57-byte 1 × 1 file; as a whole .ico it is plain PNG, and the refusal happens before
        // any frame is found.
        const QByteArray bad = png_with_gigabyte_chunk();
        // Larger than the frame before it, so the walk decodes it.
        const QByteArray bad_entry = png_with_gigabyte_chunk(QSize(64, 64));
        const QByteArray good = png_bytes(frame_picture(QSize(16, 16), 0));
        QTest::newRow("png named .ico")
            << IconKind::Ico << bad
            << QStringList{QStringLiteral("ICO multi-size loading failed: the file ends before the picture does "
                                          "(chunk pCAL claims 1073741811 bytes beyond the end of the file)"),
                           QStringLiteral("Using default ICO size: (7, 5)")};
        QTest::newRow("png named .ico, zTXt")
            << IconKind::Ico << png_with_gigabyte_chunk(QSize(1, 1), "zTXt")
            << QStringList{QStringLiteral("ICO multi-size loading failed: the file ends before the picture does "
                                          "(chunk zTXt claims 1073741811 bytes beyond the end of the file)"),
                           QStringLiteral("Using default ICO size: (7, 5)")};
        // Entry 0 is a good 16 × 16 and entry 1 the bad 64 × 64. The bad entry outranks it, so it
        // is decoded and refused, ending the walk with only frame 0 in the trace.
        QTest::newRow("ico entry") << IconKind::Ico << ico_sharing({good, bad_entry}, {0, 1})
                                   << QStringList{QStringLiteral("Found ICO size: (16, 16)"),
                                                  QStringLiteral("Loaded ICO - using largest size: (16, 16)")};
        QTest::newRow("icns entry") << IconKind::Icns << icns_file({{"icp4", good}, {"icp6", bad_entry}})
                                    << QStringList{QStringLiteral("ICNS initial load: (7, 5)"),
                                                   QStringLiteral("  Frame 0: (16, 16)"),
                                                   QStringLiteral("Selected ICNS frame 0 at (16, 16)")};
    }
    void oversized_png_chunks_in_icons() {
        QFETCH(IconKind, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const bool ico = kind == IconKind::Ico;
        const QString path = write_file(ico ? QStringLiteral(".ico") : QStringLiteral(".icns"), bytes);
        const RasterImage decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));
        std::ostringstream trace;
        const IconFrameChoice choice = ico ? choose_ico_frame(path, decoded, trace) : choose_icns_frame(path, decoded, trace);
        QCOMPARE(trace_lines(trace), lines);
        // When the whole file is refused, the selection hands back the open's decode itself;
        // otherwise it hands back the good 16 × 16 frame.
        if (lines.first().startsWith(QLatin1String("ICO multi-size loading failed"))) QVERIFY(choice.image.shares_pixels_with(decoded));
        else QCOMPARE(pixels_of(choice.image), expected_pixels(QSize(16, 16), 0));
    }

    // Files whose frames cannot be walked still open, with the first decode.
    void fallbacks_data() {
        QTest::addColumn<IconKind>("kind");
        QTest::addColumn<FileCase>("file_case");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");  // empty: none prepared

        // The IconFrames failure text for a file that is not there; the
        // trace has to carry it as it is.
        const QString missing_error = frames_error(dir_.filePath(QStringLiteral("absent.ico")));
        QVERIFY(!missing_error.isEmpty());

        QTest::newRow("ico: png named .ico")
            << IconKind::Ico << FileCase::PngNamedIcon
            << QStringList{QStringLiteral("Found ICO size: (20, 10)"),
                           QStringLiteral("Loaded ICO - using largest size: (20, 10)")}
            << QStringLiteral("Loaded ICO - found 1 sizes, using largest: 20x10");
        // No Qt reader knows HEIF, which the first decode read through
        // libvips: that picture is the file's one frame.
        QTest::newRow("ico: heif named .ico")
            << IconKind::Ico << FileCase::HeifNamedIcon
            << QStringList{QStringLiteral("Found ICO size: (20, 10)"),
                           QStringLiteral("Loaded ICO - using largest size: (20, 10)")}
            << QStringLiteral("Loaded ICO - found 1 sizes, using largest: 20x10");
        QTest::newRow("icns: heif named .icns")
            << IconKind::Icns << FileCase::HeifNamedIcon
            << QStringList{QStringLiteral("ICNS initial load: (20, 10)"), QStringLiteral("  Frame 0: (20, 10)"),
                           QStringLiteral("Selected ICNS frame 0 at (20, 10)")}
            << QStringLiteral("Loaded ICNS - selected 20x10 from 1 frames");
        // Qt's TIFF reader never walks a TIFF: libvips's decode is its one frame.
        QTest::newRow("ico: tiff named .ico")
            << IconKind::Ico << FileCase::TiffNamedIcon
            << QStringList{QStringLiteral("Found ICO size: (20, 10)"),
                           QStringLiteral("Loaded ICO - using largest size: (20, 10)")}
            << QStringLiteral("Loaded ICO - found 1 sizes, using largest: 20x10");
        QTest::newRow("icns: tiff named .icns")
            << IconKind::Icns << FileCase::TiffNamedIcon
            << QStringList{QStringLiteral("ICNS initial load: (20, 10)"), QStringLiteral("  Frame 0: (20, 10)"),
                           QStringLiteral("Selected ICNS frame 0 at (20, 10)")}
            << QStringLiteral("Loaded ICNS - selected 20x10 from 1 frames");
        QTest::newRow("ico: frames cannot be opened")
            << IconKind::Ico << FileCase::Missing
            << QStringList{QStringLiteral("ICO multi-size loading failed: %1").arg(missing_error),
                           QStringLiteral("Using default ICO size: (7, 5)")}
            << QString();
        // Frame 0 of {32, 16} is cut off, so the walk finds nothing and falls back to the 7 × 5
        // decode with its own message.
        QTest::newRow("ico: first frame unreadable")
            << IconKind::Ico << FileCase::FirstFrameBroken
            << QStringList{QStringLiteral("ICO loading - no additional sizes found, using default: (7, 5)")}
            << QStringLiteral("ICO loaded at 7x5 (no multi-size data found)");
        QTest::newRow("icns: png named .icns")
            << IconKind::Icns << FileCase::PngNamedIcon
            << QStringList{QStringLiteral("ICNS initial load: (20, 10)"), QStringLiteral("  Frame 0: (20, 10)"),
                           QStringLiteral("Selected ICNS frame 0 at (20, 10)")}
            << QStringLiteral("Loaded ICNS - selected 20x10 from 1 frames");
        QTest::newRow("icns: frames cannot be opened")
            << IconKind::Icns << FileCase::Missing
            << QStringList{QStringLiteral("ICNS initial load: (7, 5)"),
                           QStringLiteral("ICNS frame selection failed: %1, using default").arg(missing_error)}
            << QStringLiteral("Loaded ICNS at 7x5 (default)");
        QTest::newRow("icns: first frame unreadable")
            << IconKind::Icns << FileCase::FirstFrameBroken
            << QStringList{QStringLiteral("ICNS initial load: (7, 5)"),
                           QStringLiteral("Loaded ICNS at default size: (7, 5)")}
            << QStringLiteral("Loaded ICNS at 7x5 (Qt Image Formats default)");
    }
    void fallbacks() {
        QFETCH(IconKind, kind);
        QFETCH(FileCase, file_case);
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        const QString suffix = kind == IconKind::Ico ? QStringLiteral(".ico") : QStringLiteral(".icns");

        QString path;
        std::optional<RasterImage> decoded;
        // frame is set only for PngNamedIcon. The HEIF, TIFF, Missing and FirstFrameBroken rows
        // leave it null, so they require the choice to share the decode's pixels.
        QImage frame;  // what a walk that works must hand back
        switch (file_case) {
        case FileCase::PngNamedIcon:
            frame = frame_picture(QSize(20, 10), 3);
            path = write_file(suffix, png_bytes(frame));
            decoded = decode_image(path);
            break;
        case FileCase::HeifNamedIcon: {
            // The shared counter keeps this name apart from every fixtureN file.
            const QString heif = dir_.filePath(QStringLiteral("picture%1.heic").arg(++file_counter_));
            try {
                fixtures::write_vips(heif, 20, 10, 3);
            } catch (const std::exception&) {
                // QSKIP ends only this row; the other rows still run.
                QSKIP("libheif here has no HEIF encoder");
            }
            // chopped(5) drops ".heic", so picture7.heic becomes picture7.ico or picture7.icns.
            path = heif.chopped(5) + suffix;
            QVERIFY(QFile::rename(heif, path));
            decoded = decode_image(path);
            // The decode goes by content: the format is HEIF although the name ends in .ico or
            // .icns.
            QCOMPARE(decoded->format().value_or(QString()), QStringLiteral("HEIF"));
            break;
        }
        case FileCase::TiffNamedIcon: {
            const QString tiff = dir_.filePath(QStringLiteral("picture%1.tif").arg(++file_counter_));
            fixtures::write_vips(tiff, 20, 10, 3);
            // chopped(4) drops ".tif" before the icon suffix is added.
            path = tiff.chopped(4) + suffix;
            QVERIFY(QFile::rename(tiff, path));
            decoded = decode_image(path);
            QCOMPARE(decoded->format().value_or(QString()), QStringLiteral("TIFF"));
            break;
        }
        case FileCase::Missing:
            path = dir_.filePath(QStringLiteral("absent") + suffix);
            // The Missing case never writes a file, so the 7 × 5 seed-99 picture is the only
            // decode the selection gets.
            decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));
            break;
        case FileCase::FirstFrameBroken: {
            const QList<QSize> sizes = squares({32, 16});
            path = write_file(suffix, kind == IconKind::Ico ? ico_bytes(sizes, 0) : icns_bytes(sizes, 0));
            decoded = raster_from_qimage(frame_picture(QSize(7, 5), 99));
            break;
        }
        }

        std::ostringstream trace;
        // decoded is set in every case above, so dereferencing it here is defined.
        const IconFrameChoice choice = kind == IconKind::Ico ? choose_ico_frame(path, *decoded, trace)
                                                             : choose_icns_frame(path, *decoded, trace);

        QCOMPARE(trace_lines(trace), lines);
        if (message.isEmpty()) {
            QVERIFY(!choice.message.has_value());
        } else {
            QVERIFY(choice.message.has_value());
            QCOMPARE(choice.message->text, message);
            QCOMPARE(choice.message->timeout_ms, 5000);
        }
        if (frame.isNull()) {
            QVERIFY(choice.image.shares_pixels_with(*decoded));
        } else {
            QCOMPARE(pixels_of(choice.image), frame.convertToFormat(QImage::Format_RGB888));
        }
    }
};

// Builds the application object Qt Test needs and runs every private slot in declaration order.
QTEST_MAIN(TestIconFrames)
#include "test_icon_frames.moc"
