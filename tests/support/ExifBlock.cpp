/*
 * Builds EXIF APP1 payloads for tests and reads Orientation values back out of JPEG files. The
 * entry helpers store every value big-endian. block() computes the offset of each directory first:
 * the main IFD, then the Exif and GPS sub-IFDs, then an optional thumbnail IFD. It then writes
 * them through Writer, which flips values to little-endian when asked. jpeg_with and with_segment
 * splice such a payload into a JPEG encoded by Qt, and orientation_entries walks a JPEG's segments
 * and the first directory of each EXIF one.
 */
#include "support/ExifBlock.h"

#include "support/Fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>

namespace exif {

namespace {

constexpr quint16 EXIF_IFD_POINTER = 0x8769;
constexpr quint16 GPS_IFD_POINTER = 0x8825;

// Writes the low `bytes` bytes, most significant first. For 0x0102 with 4 bytes, the shifts 24,
// 16, 8 and 0 give 00 00 01 02.
QByteArray big_endian(quint32 value, int bytes) {
    QByteArray out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.append(char((value >> shift) & 0xff));
    return out;
}

// Type sizes, to turn big-endian values around for "II" blocks.
int unit_size(quint16 type) {
    // BYTE, ASCII and unknown types fall to 1, so in_order leaves them alone. RATIONAL and
    // SRATIONAL report 4 because their numerator and denominator are each turned around as a
    // separate 32-bit word.
    switch (type) {
    case 3:
    case 8: return 2;
    case 4:
    case 5:
    case 9:
    case 10: return 4;
    default: return 1;
    }
}

// Reverses each unit-sized group in place: SHORT bytes 00 05 00 07 become 05 00 07 00. A trailing
// group shorter than one unit is left as it is.
QByteArray in_order(const QByteArray& value, quint16 type, bool little_endian) {
    const int unit = unit_size(type);
    if (!little_endian || unit == 1) return value;
    QByteArray out = value;
    for (qsizetype at = 0; at + unit <= out.size(); at += unit) std::reverse(out.begin() + at, out.begin() + at + unit);
    return out;
}

// Offsets written into `tiff` are positions measured from its first byte, the byte-order mark,
// which is where TIFF offsets count from.
struct Writer {
    bool little_endian;
    QByteArray tiff;

    // Reverses the whole big-endian field for "II": 8 as four bytes becomes 08 00 00 00.
    QByteArray number(quint32 value, int bytes) const {
        QByteArray bytes_out = big_endian(value, bytes);
        if (little_endian) std::reverse(bytes_out.begin(), bytes_out.end());
        return bytes_out;
    }

    // Writes one IFD at the end of `tiff`, its long values right after it.
    void write_ifd(QList<Entry> entries, quint32 next = 0) {
        // A stable sort, so entries with equal tags keep the order the test gave them.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const quint32 start = quint32(tiff.size());
        // The first byte after the directory: a 2-byte count, 12 bytes per entry and the 4-byte
        // next pointer. For 3 entries starting at 8, that is 8 + 2 + 36 + 4 = 50.
        quint32 data_at = start + 2 + 12 * quint32(entries.size()) + 4;
        QByteArray data;
        tiff += number(quint32(entries.size()), 2);
        for (const Entry& entry : entries) {
            const QByteArray value = in_order(entry.value, entry.type, little_endian);
            tiff += number(entry.tag, 2) + number(entry.type, 2) + number(entry.count, 4);
            // Values of four bytes or fewer sit inline, left-justified and zero-padded. Longer
            // ones get an offset into the data area that follows the directory.
            if (value.size() <= 4) {
                tiff += value + QByteArray(4 - value.size(), '\0');
            } else {
                tiff += number(data_at + quint32(data.size()), 4);
                data += value;
                // Each out-of-line value is padded to an even length. ifd_size adds the same pad,
                // so offsets computed in advance match where the value is really written.
                if (data.size() % 2) data += '\0';
            }
        }
        // The offset of the next directory; 0 ends the chain.
        tiff += number(next, 4);
        tiff += data;
    }
};

// Size of an IFD and its long values.
quint32 ifd_size(const QList<Entry>& entries) {
    // This must mirror write_ifd's layout byte for byte. Reordering bytes keeps a value's length,
    // so the value size alone is enough. For one short entry and one 20-byte ASCII entry: 2 + 24 +
    // 4 + 20 = 50.
    quint32 size = 2 + 12 * quint32(entries.size()) + 4;
    for (const Entry& entry : entries) {
        if (entry.value.size() > 4) size += quint32(entry.value.size() + entry.value.size() % 2);
    }
    return size;
}

// Keeps the given order within the chosen directory.
QList<Entry> in_ifd(const QList<Entry>& entries, Ifd ifd) {
    QList<Entry> out;
    for (const Entry& entry : entries) {
        if (entry.ifd == ifd) out.append(entry);
    }
    return out;
}

}  // namespace

Entry ascii(Ifd ifd, quint16 tag, const QByteArray& text) {
    // The count includes the added NUL: "abc" gives count 4, which still fits inline.
    return {ifd, tag, 2, quint32(text.size() + 1), text + '\0'};
}

Entry shorts(Ifd ifd, quint16 tag, const QList<quint16>& values) {
    QByteArray bytes;
    for (const quint16 value : values) bytes += big_endian(value, 2);
    return {ifd, tag, 3, quint32(values.size()), bytes};
}

Entry rationals(Ifd ifd, quint16 tag, const QList<std::pair<quint32, quint32>>& values) {
    QByteArray bytes;
    // Each pair takes 8 bytes, so a rational value always goes out of line.
    for (const auto& [numerator, denominator] : values) bytes += big_endian(numerator, 4) + big_endian(denominator, 4);
    return {ifd, tag, 5, quint32(values.size()), bytes};
}

Entry srationals(Ifd ifd, quint16 tag, const QList<std::pair<qint32, qint32>>& values) {
    QByteArray bytes;
    for (const auto& [numerator, denominator] : values) {
        // Casting keeps the two's-complement bits: -1 becomes ff ff ff ff.
        bytes += big_endian(quint32(numerator), 4) + big_endian(quint32(denominator), 4);
    }
    return {ifd, tag, 10, quint32(values.size()), bytes};
}

Entry integer(Ifd ifd, quint16 tag, quint16 type, qint32 value) {
    // The value is cut to the type's unit size. -2 as SSHORT keeps ff fe, and BYTE keeps only the
    // low byte.
    const int size = unit_size(type);
    return {ifd, tag, type, 1, big_endian(quint32(value), size)};
}

QByteArray block(const QList<Entry>& entries, bool little_endian, const QByteArray& thumbnail) {
    QList<Entry> main = in_ifd(entries, Ifd::Main);
    const QList<Entry> exif_entries = in_ifd(entries, Ifd::Exif);
    const QList<Entry> gps_entries = in_ifd(entries, Ifd::Gps);
    // The sub-IFDs follow the main one; their pointers are part of it.
    const quint32 pointers = (exif_entries.isEmpty() ? 0 : 1) + (gps_entries.isEmpty() ? 0 : 1);
    // Main's size before its pointer entries are added, plus 12 bytes for each pointer still to
    // come; a pointer's value is inline, so it adds no data. One inline main entry plus an Exif
    // pointer: 8 + 18 + 12 = 38.
    const quint32 exif_at = 8 + ifd_size(main) + 12 * pointers;
    // GPS takes the Exif directory's place when there is no Exif one.
    const quint32 gps_at = exif_at + (exif_entries.isEmpty() ? 0 : ifd_size(exif_entries));
    // The pointers are appended only after the sizes are fixed; write_ifd then sorts them into tag
    // order among the main entries.
    if (!exif_entries.isEmpty()) main.append({Ifd::Main, EXIF_IFD_POINTER, LONG, 1, big_endian(exif_at, 4)});
    if (!gps_entries.isEmpty()) main.append({Ifd::Main, GPS_IFD_POINTER, LONG, 1, big_endian(gps_at, 4)});

    // The byte-order mark and 42, written as literal bytes for each order, then offset 8, where
    // write_ifd places the main IFD straight away.
    Writer writer{little_endian, little_endian ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4)};
    writer.tiff += writer.number(8, 4);
    const quint32 end = gps_at + (gps_entries.isEmpty() ? 0 : ifd_size(gps_entries));
    // The thumbnail's directory (IFD1) comes last, its picture right after.
    const quint32 thumbnail_ifd_size = 2 + 2 * 12 + 4;
    // This directory has exactly two entries, the picture's offset and its byte count, so it
    // always takes 30 bytes and the picture starts at end + 30.
    const QList<Entry> thumbnail_entries{{Ifd::Main, 0x0201, LONG, 1, big_endian(end + thumbnail_ifd_size, 4)},
                                         {Ifd::Main, 0x0202, LONG, 1, big_endian(quint32(thumbnail.size()), 4)}};
    // Main's next pointer leads to the thumbnail directory only when there is a thumbnail.
    writer.write_ifd(main, thumbnail.isEmpty() ? 0 : end);
    if (!exif_entries.isEmpty()) writer.write_ifd(exif_entries);
    if (!gps_entries.isEmpty()) writer.write_ifd(gps_entries);
    // Throws when the offsets computed in advance disagree with what was actually written.
    if (quint32(writer.tiff.size()) != end) throw std::logic_error("EXIF block layout");
    if (!thumbnail.isEmpty()) {
        writer.write_ifd(thumbnail_entries);
        writer.tiff += thumbnail;
    }
    return QByteArray("Exif\0\0", 6) + writer.tiff;
}

// The pattern is encoded as JPEG in memory by Qt, then `payload` is inserted as an APP1 segment
// (0xE1).
QByteArray jpeg_with(const QByteArray& payload, int width, int height) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(fixtures::pattern(width, height));
    return with_segment(jpeg, 0xE1, payload);
}

QByteArray with_segment(QByteArray jpeg, quint8 marker, const QByteArray& payload) {
    QByteArray segment = QByteArray::fromHex("ff");
    // The length counts its own two bytes: a 100-byte payload gives 102, written as 00 66.
    const quint16 length = quint16(2 + payload.size());
    segment.append(char(marker)).append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // By default the segment goes right after SOI. When APP0 follows, its length at bytes 4–5 plus
    // SOI and the APP0 marker locates the byte after it: length 16 gives 20.
    qsizetype at = 2;
    if (quint8(jpeg[2]) == 0xFF && quint8(jpeg[3]) == 0xE0) at = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    jpeg.insert(at, segment);
    return jpeg;
}

QList<qint64> orientation_entries(const QByteArray& jpeg) {
    QList<qint64> values;
    qsizetype position = 2;
    // Walks the length-prefixed segments after SOI. Start of scan or end of image stops the walk,
    // since entropy-coded data follows.
    while (position + 4 <= jpeg.size() && quint8(jpeg[position]) == 0xFF) {
        const quint8 marker = quint8(jpeg[position + 1]);
        if (marker == 0xDA || marker == 0xD9) break;
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + position + 2);
        // The length counts itself, so the payload is length − 2, and the next segment starts 2 +
        // length on.
        const QByteArray payload = jpeg.mid(position + 4, length - 2);
        position += 2 + length;
        // Anything too short for the 6-byte prefix plus the 8-byte TIFF header is skipped.
        if (marker != 0xE1 || !payload.startsWith(QByteArray("Exif\0\0", 6)) || payload.size() < 14) continue;
        const QByteArray tiff = payload.mid(6);
        const bool little = tiff.startsWith("II");
        // Reads outside the TIFF data return -1. A bad IFD offset then gives a count of -1, so the
        // loop does not run, and a bad entry never matches ORIENTATION.
        const auto number = [&](qsizetype at, int bytes) -> qint64 {
            if (at < 0 || at + bytes > tiff.size()) return -1;
            const auto* data = reinterpret_cast<const uchar*>(tiff.constData() + at);
            if (bytes == 1) return data[0];
            if (bytes == 2) return little ? qFromLittleEndian<quint16>(data) : qFromBigEndian<quint16>(data);
            return little ? qFromLittleEndian<quint32>(data) : qFromBigEndian<quint32>(data);
        };
        // Only the first directory is read, found through the offset at byte 4.
        const qint64 ifd = number(4, 4);
        const qint64 count = number(ifd, 2);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 entry = ifd + 2 + 12 * i;
            if (number(entry, 2) != ORIENTATION) continue;
            const quint16 type = quint16(number(entry + 2, 2));
            // An ASCII value is the inline four bytes up to the first NUL, parsed as a decimal
            // number; text that is not a number yields 0. Integer types are read at their unit
            // size without sign extension, so an SSHORT of -1 reads as 65535. Other types are
            // ignored.
            if (type == ASCII) values.append(tiff.mid(entry + 8, 4).split('\0').first().toLongLong());
            else if (type == BYTE || type == SHORT || type == LONG || type == SSHORT || type == SLONG)
                values.append(number(entry + 8, unit_size(type)));
        }
    }
    return values;
}

}  // namespace exif
