/*
 * Rewrites JPEG header fields in place after a lossless transform. patch_jpeg_metadata walks the
 * header segments once: it overwrites the JFIF density, passes each EXIF block to patch_exif
 * through a Tiff that bounds every access by its segment, and swaps XMP orientation digits byte
 * for byte. No edit changes a length, so the segment offsets listed at the start stay valid.
 * Inserting a missing JFIF header is the only step that shifts bytes, so it comes last.
 */
#include "imaging/formats/JpegMetadataPatch.h"

#include "imaging/formats/JpegSegments.h"

#include <QtEndian>
#include <cmath>
#include <functional>

using namespace jpeg_marker;

namespace {

constexpr quint16 TAG_ORIENTATION = 0x0112, TAG_X_RESOLUTION = 0x011A, TAG_Y_RESOLUTION = 0x011B,
                  TAG_RESOLUTION_UNIT = 0x0128, TAG_EXIF_IFD = 0x8769, TAG_PIXEL_X = 0xA002, TAG_PIXEL_Y = 0xA003,
                  TAG_THUMBNAIL_OFFSET = 0x0201, TAG_THUMBNAIL_LENGTH = 0x0202;
constexpr quint16 TYPE_BYTE = 1, TYPE_SHORT = 3, TYPE_LONG = 4, TYPE_RATIONAL = 5, TYPE_SBYTE = 6, TYPE_SSHORT = 8,
                  TYPE_SLONG = 9;
constexpr quint16 INCHES = 2;

const QByteArray EXIF_HEADER("Exif\0\0", 6);
const QByteArray JFIF_HEADER("JFIF\0", 5);
const QByteArray XMP_HEADER("http://ns.adobe.com/xap/1.0/\0", 29);

// The TIFF structure inside one EXIF segment, with every read and write
// checked against the segment's end.
class Tiff {
public:
    // Eight bytes are needed for the byte-order mark, the magic 42 and the first directory's
    // offset. `little_` is set before u16(2) so that the magic is read in the file's byte order.
    Tiff(uchar* data, qsizetype size) : data_(data), size_(size) {
        if (size_ < 8) return;
        if (data_[0] == 'I' && data_[1] == 'I') little_ = true;
        else if (data_[0] == 'M' && data_[1] == 'M') little_ = false;
        else return;
        valid_ = u16(2) == 42;
    }

    bool valid() const { return valid_; }
    // Written as a subtraction so that no sum can overflow. With a size of 100, 4 bytes fit at
    // offset 96 but not at 97.
    bool in_bounds(qint64 offset, qint64 count) const { return offset >= 0 && count >= 0 && offset <= size_ - count; }

    quint16 u16(qint64 offset) const {
        return little_ ? qFromLittleEndian<quint16>(data_ + offset) : qFromBigEndian<quint16>(data_ + offset);
    }
    quint32 u32(qint64 offset) const {
        return little_ ? qFromLittleEndian<quint32>(data_ + offset) : qFromBigEndian<quint32>(data_ + offset);
    }
    void put8(qint64 offset, quint8 value) { data_[offset] = value; }
    void put16(qint64 offset, quint16 value) {
        if (little_) qToLittleEndian(value, data_ + offset);
        else qToBigEndian(value, data_ + offset);
    }
    void put32(qint64 offset, quint32 value) {
        if (little_) qToLittleEndian(value, data_ + offset);
        else qToBigEndian(value, data_ + offset);
    }
    void zero(qint64 offset, qint64 count) { std::fill(data_ + offset, data_ + offset + count, uchar(0)); }

    // Calls `visit` with the offset of each 12-byte entry of the directory at
    // `ifd`; returns the offset of its link to the next directory, or -1
    // when the directory does not fit.
    qint64 walk(qint64 ifd, const std::function<void(qint64)>& visit) const {
        // An offset below 8 would point into the TIFF header itself; this includes 0.
        if (ifd < 8 || !in_bounds(ifd, 2)) return -1;
        const qint64 count = u16(ifd);
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link. With 3 entries at
        // offset 8, the entries sit at 10, 22 and 34 and the link at 46, so every visited entry
        // lies within the segment.
        if (!in_bounds(ifd + 2, count * 12 + 4)) return -1;
        for (qint64 i = 0; i < count; ++i) visit(ifd + 2 + 12 * i);
        return ifd + 2 + 12 * count;
    }
    qint64 first_ifd() const { return u32(4); }

private:
    uchar* data_;
    qsizetype size_;
    bool little_ = true;
    bool valid_ = false;
};

// Each entry holds its tag at 0, its type at 2, its component count at 4 and, at 8, either the
// value itself or the value's offset.
quint16 tag_of(const Tiff& tiff, qint64 entry) { return tiff.u16(entry); }
quint16 type_of(const Tiff& tiff, qint64 entry) { return tiff.u16(entry + 2); }
quint32 count_of(const Tiff& tiff, qint64 entry) { return tiff.u32(entry + 4); }

// The bytes of one integer component of each type, 0 for the types that
// are not integers.
int integer_size(quint16 type) {
    switch (type) {
    case TYPE_BYTE:
    case TYPE_SBYTE: return 1;
    case TYPE_SHORT:
    case TYPE_SSHORT: return 2;
    case TYPE_LONG:
    case TYPE_SLONG: return 4;
    default: return 0;
    }
}

// Readers differ in which of several orientation entries they believe and
// which types they accept, so every one of them, of any integer type, is
// set to 1: no reader can then find another orientation.
void set_upright(Tiff& tiff, qint64 entry) {
    const int size = integer_size(type_of(tiff, entry));
    const quint32 count = count_of(tiff, entry);
    if (size == 0 || count == 0) return;
    qint64 value = entry + 8;
    // Values of up to 4 bytes sit inside the entry. A SHORT with count 2 stays inline; with count
    // 3, its 6 bytes lie at the offset. Only the first component is set.
    if (qint64(count) * size > 4) {
        value = tiff.u32(entry + 8);
        if (!tiff.in_bounds(value, size)) return;
    }
    if (size == 1) tiff.put8(value, 1);
    else if (size == 2) tiff.put16(value, 1);
    else tiff.put32(value, 1);
}

// The thumbnail's directory, linked from `link`, is unlinked and its
// picture blanked, so no reader, not even one that looks for an embedded
// JPEG by its bytes, shows the old picture.
void drop_thumbnail(Tiff& tiff, qint64 link) {
    const qint64 thumbnail_ifd = tiff.u32(link);
    if (thumbnail_ifd == 0) return;
    qint64 offset = -1, length = -1;
    tiff.walk(thumbnail_ifd, [&](qint64 entry) {
        if (tag_of(tiff, entry) == TAG_THUMBNAIL_OFFSET) offset = tiff.u32(entry + 8);
        if (tag_of(tiff, entry) == TAG_THUMBNAIL_LENGTH) length = tiff.u32(entry + 8);
    });
    // Offsets count from the TIFF header. If the thumbnail's directory does not fit, its picture
    // is left untouched, but the directory is still unlinked.
    if (offset >= 0 && length > 0 && tiff.in_bounds(offset, length)) tiff.zero(offset, length);
    tiff.put32(link, 0);
}

// A resolution as a TIFF rational: whole numbers over 1, others to four
// decimals.
std::pair<quint32, quint32> rational(double dpi) {
    // A resolution of 300 gives 300/1, and 72.5 gives 725000/10000. The 4e9 bound keeps the
    // whole-number case within quint32.
    if (dpi == std::floor(dpi) && dpi < 4e9) return {quint32(dpi), 1};
    return {quint32(std::lround(dpi * 10000)), 10000};
}

void set_pixel_dimension(Tiff& tiff, qint64 entry, int value) {
    if (count_of(tiff, entry) != 1) return;
    const quint16 type = type_of(tiff, entry);
    if (type != TYPE_SHORT && type != TYPE_LONG) return;
    // A width of 70000 cannot fit in a SHORT entry, so the entry is retyped as LONG; the 4-byte
    // value field holds either type. The SHORT case clears the field's other two bytes.
    if (type == TYPE_SHORT && value <= 0xFFFF) {
        tiff.put16(entry + 8, quint16(value));
        tiff.put16(entry + 10, 0);
        return;
    }
    tiff.put16(entry + 2, TYPE_LONG);
    tiff.put32(entry + 8, quint32(value));
}

void patch_exif(Tiff& tiff, const JpegMetadataUpdate& update) {
    qint64 exif_ifd = -1;
    // `link` is the first directory's link to the thumbnail directory. It is -1 when the first
    // directory does not fit, and in that case none of its entries is visited.
    const qint64 link = tiff.walk(tiff.first_ifd(), [&](qint64 entry) {
        const quint16 tag = tag_of(tiff, entry);
        const quint16 type = type_of(tiff, entry);
        if (tag == TAG_ORIENTATION) {
            set_upright(tiff, entry);
        } else if ((tag == TAG_X_RESOLUTION || tag == TAG_Y_RESOLUTION) && type == TYPE_RATIONAL && update.dpi) {
            const qint64 value = tiff.u32(entry + 8);
            if (!tiff.in_bounds(value, 8)) return;
            const auto [numerator, denominator] = rational(tag == TAG_X_RESOLUTION ? update.dpi->x : update.dpi->y);
            tiff.put32(value, numerator);
            tiff.put32(value + 4, denominator);
        } else if (tag == TAG_RESOLUTION_UNIT && type == TYPE_SHORT && update.dpi) {
            tiff.put16(entry + 8, INCHES);
        } else if (tag == TAG_EXIF_IFD && (type == TYPE_LONG || type == 13)) {
            exif_ifd = tiff.u32(entry + 8);
        }
    });
    if (exif_ifd > 0) {
        tiff.walk(exif_ifd, [&](qint64 entry) {
            const quint16 tag = tag_of(tiff, entry);
            if (tag == TAG_PIXEL_X) set_pixel_dimension(tiff, entry, update.size.width());
            if (tag == TAG_PIXEL_Y) set_pixel_dimension(tiff, entry, update.size.height());
        });
    }
    if (update.geometry_changed && link >= 0) drop_thumbnail(tiff, link);
}

// XMP may repeat the orientation as tiff:Orientation, as an attribute or an
// element; the digit is replaced in place.
void patch_xmp(uchar* data, qsizetype size) {
    // fromRawData gives a view of `data` without copying it, so the search runs over the very
    // bytes being edited.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), size);
    for (const char* pattern : {"tiff:Orientation=\"", "tiff:Orientation='", "<tiff:Orientation>"}) {
        const QByteArray needle(pattern);
        qsizetype from = 0;
        while ((from = text.indexOf(needle, from)) >= 0) {
            const qsizetype digit = from + needle.size();
            // The digit must be 1 to 8 and be followed by a closing quote or '<'. Only a one-digit
            // value is replaced, so the length never changes.
            if (digit + 1 < size && data[digit] >= '1' && data[digit] <= '8' &&
                (data[digit + 1] == '"' || data[digit + 1] == '\'' || data[digit + 1] == '<')) {
                data[digit] = '1';
            }
            from = digit;
        }
    }
}

// Rounds, then clamps to the range 1 to 65535: 72.4 gives 72, and 0.3 gives 1.
quint16 density(double dpi) { return quint16(std::clamp<long>(std::lround(dpi), 1, 0xFFFF)); }

}  // namespace

void patch_jpeg_metadata(QByteArray& jpeg, const JpegMetadataUpdate& update) {
    const QList<JpegSegment> segments = jpeg_header_segments(jpeg);
    bool has_jfif = false;
    auto* bytes = reinterpret_cast<uchar*>(jpeg.data());
    for (const JpegSegment& segment : segments) {
        uchar* payload = bytes + segment.payload;
        // At least 12 payload bytes are required because the unit byte is at 7 and the densities
        // end at 11.
        if (segment.marker == APP0 && segment_starts_with(jpeg, segment, JFIF_HEADER) && segment.size >= 12) {
            has_jfif = true;
            if (!update.dpi) continue;
            payload[7] = 1;  // dots per inch
            qToBigEndian(density(update.dpi->x), payload + 8);
            qToBigEndian(density(update.dpi->y), payload + 10);
        } else if (segment.marker == APP1 && segment_starts_with(jpeg, segment, EXIF_HEADER)) {
            // TIFF offsets count from just after the 6-byte Exif header.
            Tiff tiff(payload + 6, segment.size - 6);
            if (tiff.valid()) patch_exif(tiff, update);
        } else if (segment.marker == APP1 && segment_starts_with(jpeg, segment, XMP_HEADER)) {
            patch_xmp(payload + XMP_HEADER.size(), segment.size - XMP_HEADER.size());
        }
    }
    // A JFIF header is added only to carry a given resolution.
    if (has_jfif || !update.dpi || jpeg.size() < 2) return;
    // This fixed 12-byte prefix holds a length field that counts the 16 bytes after the marker: 10
    // bytes here, then two densities and two zero bytes.
    QByteArray jfif("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01", 12);
    char density_bytes[2];
    qToBigEndian(density(update.dpi->x), density_bytes);
    jfif.append(density_bytes, 2);
    qToBigEndian(density(update.dpi->y), density_bytes);
    jfif.append(density_bytes, 2);
    jfif.append("\x00\x00", 2);
    // The header goes right after the 2-byte start marker, ahead of every other segment.
    jpeg.insert(2, jfif);
}
