/*
 * Writes and reads the reply the helper process sends back: either a refusal message or a decoded
 * image with its metadata and raw pixels. A reply is a QDataStream in a fixed stream version. It
 * holds the magic, version and kind; for an image it goes on with the size, band layout,
 * interpretation and resolution, the source format, the metadata map, the libvips header fields,
 * and the pixel byte count followed by the pixels themselves. The write functions run in the
 * helper; read_helper_reply runs in the program. Before anything of a given size is made, the
 * reader checks every header number against the image limits and every count and length against
 * MetadataReader's bounds, so a bad reply is refused whole.
 */
#include "imaging/vips/HelperReply.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

#include <QDataStream>
#include <QIODevice>
#include <QPointF>
#include <QSize>
#include <QtEndian>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <memory>
#include <vips/vips8>

namespace {

constexpr quint32 MAGIC = 0x51564452;  // "QVDR"
// Both sides must agree on VERSION and STREAM_VERSION; a reply carrying any other version is
// refused.
constexpr quint8 VERSION = 1;
constexpr quint8 KIND_IMAGE = 1;
constexpr quint8 KIND_REFUSAL = 2;
constexpr QDataStream::Version STREAM_VERSION = QDataStream::Qt_6_0;

// A reply's band count must lie in 1 .. MAX_BANDS.
constexpr int MAX_BANDS = 64;
// The writer leaves out lists and maps that would sit deeper than this, and the reader refuses any
// value deeper than it.
constexpr int MAX_NESTING = 4;

// What a reply may hold besides its pixels. A decoder sets a few hundred
// fields at most: the loaders' own, an ICC profile, EXIF and XMP blocks.
// Each value read costs the program far more than its bytes in the reply
// (a map node, a QVariant, a libvips field: about 18 times as much for the
// smallest), so the counts are bounded as well as the sizes; together they
// keep what a broken or hostile helper can make the program hold to a few
// tens of megabytes.
constexpr qint64 MAX_ENTRIES = 10'000;           // map entries, list items and fields, all together
constexpr qint64 MAX_TEXT_BYTES = 1024 * 1024;   // one string or name
constexpr qint64 MAX_BLOB_BYTES = 32 * 1024 * 1024;  // one blob or byte array
constexpr qint64 MAX_METADATA_BYTES = 64 * 1024 * 1024;  // all strings and blobs together

// The kinds of metadata value that cross: what the metadata map and
// libvips's header fields hold.
enum class Tag : quint8 { Bool = 1, Int, LongLong, Double, String, Bytes, Point, Size, List, Map, Blob, UInt, ULongLong };

// Header fields libvips keeps in the image itself; the reply carries them
// on their own, and the file name would be the helper's.
bool is_builtin_field(const char* name) {
    // Names are compared exactly; any other field name crosses as it stands.
    static const char* const builtin[] = {"width", "height",  "bands", "format", "coding",   "interpretation",
                                          "xres",  "yres",    "xoffset", "yoffset", "filename", "mode"};
    for (const char* field : builtin) {
        if (qstrcmp(name, field) == 0) return true;
    }
    return false;
}

bool crosses(const QVariant& value, int depth) {
    // Decides what the writer keeps: scalars, text, bytes, points and sizes always, and a list or
    // map only while its depth stays below MAX_NESTING, so the written tree never goes deeper than
    // the reader accepts. Values of any other kind, such as dates or colours, are dropped without
    // a trace.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QPointF:
    case QMetaType::QSize: return true;
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap: return depth < MAX_NESTING;
    default: return false;
    }
}

// Declared ahead because maps and values nest in each other.
void put_value(QDataStream& out, const QVariant& value, int depth);

void put_map(QDataStream& out, const QVariantMap& map, int depth) {
    quint32 count = 0;
    // The count goes out before the entries, so it counts only what crosses() keeps. Both loops
    // must apply the same test at the same depth, or the reader would look for entries that were
    // never written.
    for (auto it = map.begin(); it != map.end(); ++it) count += crosses(it.value(), depth + 1) ? 1 : 0;
    out << count;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!crosses(it.value(), depth + 1)) continue;
        out << it.key();
        put_value(out, it.value(), depth + 1);
    }
}

void put_value(QDataStream& out, const QVariant& value, int depth) {
    switch (value.typeId()) {
    // Each value is its tag byte followed by the stream's own encoding of the value.
    case QMetaType::Bool: out << quint8(Tag::Bool) << value.toBool(); break;
    case QMetaType::Int: out << quint8(Tag::Int) << qint32(value.toInt()); break;
    case QMetaType::UInt: out << quint8(Tag::UInt) << quint32(value.toUInt()); break;
    case QMetaType::LongLong: out << quint8(Tag::LongLong) << qint64(value.toLongLong()); break;
    case QMetaType::ULongLong: out << quint8(Tag::ULongLong) << quint64(value.toULongLong()); break;
    case QMetaType::Double: out << quint8(Tag::Double) << value.toDouble(); break;
    case QMetaType::QString: out << quint8(Tag::String) << value.toString(); break;
    case QMetaType::QByteArray: out << quint8(Tag::Bytes) << value.toByteArray(); break;
    case QMetaType::QPointF: out << quint8(Tag::Point) << value.toPointF(); break;
    case QMetaType::QSize: out << quint8(Tag::Size) << value.toSize(); break;
    case QMetaType::QVariantList: {
        QVariantList items;
        // Items that cannot cross are filtered out first, so the count written matches the items
        // that follow.
        for (const QVariant& item : value.toList()) {
            if (crosses(item, depth + 1)) items << item;
        }
        out << quint8(Tag::List) << quint32(items.size());
        for (const QVariant& item : items) put_value(out, item, depth + 1);
        break;
    }
    case QMetaType::QVariantMap:
        out << quint8(Tag::Map);
        // The map's own depth is passed on unchanged; put_map gives its entries depth + 1, just as
        // a list gives its items.
        put_map(out, value.toMap(), depth);
        break;
    default: break;
    }
}

// Reads the metadata of one reply within the bounds above: every count and
// length is checked before anything of that size is made.
class MetadataReader {
public:
    // Holds the stream by reference. The entry count and byte total run across every map, list and
    // field of one reply, so the bounds apply to the reply as a whole.
    explicit MetadataReader(QDataStream& in) : in_(in) {}

    bool ok() const { return in_.status() == QDataStream::Ok; }

    // One more entry, list item or field; false past the bound.
    bool count_entry() { return ++entries_ <= MAX_ENTRIES; }

    // A count of entries to come, no more than the bound leaves.
    std::optional<quint32> take_count() {
        quint32 count = 0;
        in_ >> count;
        // The bound is what is left, not all of MAX_ENTRIES: with 9990 entries already read, a
        // count of 11 is refused. Each entry is still counted again as it is read.
        if (!ok() || qint64(count) > MAX_ENTRIES - entries_) return std::nullopt;
        return count;
    }

    // The next string or byte array is a 32-bit length (0xffffffff for a
    // null one) and its bytes; it is read only when the length fits.
    bool next_length_fits(qint64 limit) {
        // The length is peeked, not read, so the stream's own >> still finds it; QDataStream
        // writes it big-endian.
        const QByteArray length = in_.device()->peek(4);
        if (length.size() != 4) return false;
        const quint32 bytes = qFromBigEndian<quint32>(length.constData());
        // A null string or array has nothing after its length and costs nothing against the total.
        if (bytes == 0xffffffffu) return true;
        // A length counts against its own limit and against what is left of the reply's total,
        // which is taken before the bytes are read; the subtraction form cannot overflow.
        if (qint64(bytes) > limit || qint64(bytes) > MAX_METADATA_BYTES - bytes_) return false;
        bytes_ += bytes;
        return true;
    }

    std::optional<QString> take_text() {
        QString text;
        if (!next_length_fits(MAX_TEXT_BYTES)) return std::nullopt;
        // The string is decoded only after its length has passed; a reply that ends early leaves
        // the stream's status bad and yields nothing.
        in_ >> text;
        if (!ok()) return std::nullopt;
        return text;
    }

    std::optional<QByteArray> take_bytes(qint64 limit) {
        QByteArray bytes;
        if (!next_length_fits(limit)) return std::nullopt;
        in_ >> bytes;
        if (!ok()) return std::nullopt;
        return bytes;
    }

    std::optional<QVariantMap> take_map(int depth);
    std::optional<QVariant> take_value(int depth);
    bool take_vips_fields(VipsImage* image);

private:
    QDataStream& in_;
    qint64 entries_ = 0;
    qint64 bytes_ = 0;
};

std::optional<QVariantMap> MetadataReader::take_map(int depth) {
    const std::optional<quint32> count = take_count();
    if (!count) return std::nullopt;
    QVariantMap map;
    // Every entry is counted before its key is read. Any failure returns nothing, so the caller
    // drops the reply rather than keeping part of a map.
    for (quint32 i = 0; i < *count; ++i) {
        if (!count_entry()) return std::nullopt;
        const std::optional<QString> key = take_text();
        if (!key) return std::nullopt;
        std::optional<QVariant> value = take_value(depth + 1);
        if (!value) return std::nullopt;
        map.insert(*key, *value);
    }
    return map;
}

std::optional<QVariant> MetadataReader::take_value(int depth) {
    // The top-level map's values sit at depth 1, so the reader refuses a value deeper than 4. Any
    // list or map at depth 4 must therefore be empty, and the writer never sends one there.
    if (depth > MAX_NESTING) return std::nullopt;
    quint8 tag = 0;
    in_ >> tag;
    QVariant value;
    // The tag decides how much follows; an unknown tag refuses the reply, since without it the
    // stream cannot find where the next value starts.
    switch (Tag(tag)) {
    case Tag::Bool: { bool v = false; in_ >> v; value = v; break; }
    case Tag::Int: { qint32 v = 0; in_ >> v; value = int(v); break; }
    case Tag::UInt: { quint32 v = 0; in_ >> v; value = uint(v); break; }
    case Tag::LongLong: { qint64 v = 0; in_ >> v; value = qlonglong(v); break; }
    case Tag::ULongLong: { quint64 v = 0; in_ >> v; value = qulonglong(v); break; }
    case Tag::Double: { double v = 0; in_ >> v; value = v; break; }
    case Tag::String: {
        std::optional<QString> text = take_text();
        if (!text) return std::nullopt;
        value = *text;
        break;
    }
    case Tag::Bytes: {
        std::optional<QByteArray> bytes = take_bytes(MAX_BLOB_BYTES);
        if (!bytes) return std::nullopt;
        value = *bytes;
        break;
    }
    case Tag::Point: { QPointF v; in_ >> v; value = v; break; }
    case Tag::Size: { QSize v; in_ >> v; value = v; break; }
    case Tag::List: {
        // Lists are bounded like maps: the announced count against what is left, and each item as
        // it is read.
        const std::optional<quint32> count = take_count();
        if (!count) return std::nullopt;
        QVariantList items;
        for (quint32 i = 0; i < *count; ++i) {
            if (!count_entry()) return std::nullopt;
            std::optional<QVariant> item = take_value(depth + 1);
            if (!item) return std::nullopt;
            items << *item;
        }
        value = items;
        break;
    }
    case Tag::Map: {
        std::optional<QVariantMap> map = take_map(depth);
        if (!map) return std::nullopt;
        value = *map;
        break;
    }
    default: return std::nullopt;
    }
    // The fixed-size reads do not check the stream as they go; this one check catches a reply that
    // ended inside any of them.
    if (!ok()) return std::nullopt;
    return value;
}

// libvips's own header fields of the kinds a decoder sets: numbers, text
// and blobs (the ICC profile, the EXIF and XMP blocks).
void put_vips_fields(QDataStream& out, VipsImage* image) {
    // The names array is freed with g_strfreev on return. Names are gathered first so the count
    // can be written before the fields; fields of other kinds, such as arrays and images, do not
    // cross.
    std::unique_ptr<gchar*, void (*)(gchar**)> names(vips_image_get_fields(image), g_strfreev);
    QList<QByteArray> kept;
    for (gchar** name = names.get(); *name; ++name) {
        if (is_builtin_field(*name)) continue;
        const GType type = vips_image_get_typeof(image, *name);
        if (type == G_TYPE_INT || type == G_TYPE_DOUBLE || type == VIPS_TYPE_REF_STRING || type == G_TYPE_STRING ||
            type == VIPS_TYPE_BLOB) {
            kept << QByteArray(*name);
        }
    }
    out << quint32(kept.size());
    for (const QByteArray& name : kept) {
        out << name;
        const GType type = vips_image_get_typeof(image, name.constData());
        if (type == G_TYPE_INT) {
            int value = 0;
            vips_image_get_int(image, name.constData(), &value);
            out << quint8(Tag::Int) << qint32(value);
        } else if (type == G_TYPE_DOUBLE) {
            double value = 0;
            vips_image_get_double(image, name.constData(), &value);
            out << quint8(Tag::Double) << value;
        } else if (type == VIPS_TYPE_BLOB) {
            const void* data = nullptr;
            size_t length = 0;
            vips_image_get_blob(image, name.constData(), &data, &length);
            out << quint8(Tag::Blob) << QByteArray(static_cast<const char*>(data), qsizetype(length));
        } else {
            const char* value = nullptr;
            vips_image_get_string(image, name.constData(), &value);
            // Both string kinds cross as Tag::String bytes, and a null string crosses as empty.
            out << quint8(Tag::String) << QByteArray(value ? value : "");
        }
    }
}

// Fields named like built-in header fields are read past but never set, so a reply cannot change
// the image's size or format this way.
bool MetadataReader::take_vips_fields(VipsImage* image) {
    const std::optional<quint32> count = take_count();
    if (!count) return false;
    for (quint32 i = 0; i < *count; ++i) {
        if (!count_entry()) return false;
        const std::optional<QByteArray> name = take_bytes(MAX_TEXT_BYTES);
        quint8 tag = 0;
        in_ >> tag;
        // The name becomes a C string for libvips, so it must be non-empty and free of NUL bytes.
        if (!name || !ok() || name->isEmpty() || name->contains('\0')) return false;
        const bool builtin = is_builtin_field(name->constData());
        if (Tag(tag) == Tag::Int) {
            qint32 value = 0;
            in_ >> value;
            if (!builtin) vips_image_set_int(image, name->constData(), value);
        } else if (Tag(tag) == Tag::Double) {
            double value = 0;
            in_ >> value;
            if (!builtin) vips_image_set_double(image, name->constData(), value);
        } else if (Tag(tag) == Tag::Blob || Tag(tag) == Tag::String) {
            const std::optional<QByteArray> value =
                take_bytes(Tag(tag) == Tag::Blob ? MAX_BLOB_BYTES : MAX_TEXT_BYTES);
            if (!value) return false;
            if (builtin) continue;
            if (Tag(tag) == Tag::Blob) {
                vips_image_set_blob_copy(image, name->constData(), value->constData(), size_t(value->size()));
            } else {
                vips_image_set_string(image, name->constData(), value->constData());
            }
        } else {
            // Any other tag cannot be skipped over, so the whole reply is refused.
            return false;
        }
    }
    // This check catches a reply that ended inside the last Int or Double.
    return ok();
}

bool is_interpretation(int value) {
    // True only for a value the VipsInterpretation enum defines; the enum class is referenced just
    // for the lookup and released again.
    GEnumClass* values = G_ENUM_CLASS(g_type_class_ref(VIPS_TYPE_INTERPRETATION));
    const bool known = g_enum_get_value(values, value) != nullptr;
    g_type_class_unref(values);
    return known;
}

}  // namespace

void write_image_reply(QIODevice& out, const RasterImage& image) {
    VipsImage* pixels = image.pixels().image.get_image();
    // vips_image_wio_input puts the pixels in one memory buffer, so they can be written as a
    // single block starting at the first pixel.
    if (vips_image_wio_input(pixels) != 0) throw ImagingError(QStringLiteral("the decoded pixels are not in memory"));
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream.setVersion(STREAM_VERSION);
    stream << MAGIC << VERSION << KIND_IMAGE;
    stream << qint32(pixels->Xsize) << qint32(pixels->Ysize) << qint32(pixels->Bands) << qint32(pixels->BandFmt)
           << qint32(pixels->Type) << pixels->Xres << pixels->Yres;
    // The flag and the string are both written; an absent format crosses as false and an empty
    // string.
    stream << image.format().has_value() << image.format().value_or(QString());
    put_map(stream, image.metadata(), 0);
    put_vips_fields(stream, pixels);
    // For uncoded pixels this is width × height × bands × bytes per sample, the same number the
    // reader computes: 100 × 50 × 3 bands of 8-bit samples is 15000.
    const quint64 bytes = VIPS_IMAGE_SIZEOF_IMAGE(pixels);
    stream << bytes;
    // The header is written first and the pixels raw after it, outside the QDataStream, so the
    // reader finds them straight after the byte count.
    out.write(header);
    out.write(static_cast<const char*>(static_cast<const void*>(VIPS_IMAGE_ADDR(pixels, 0, 0))), qint64(bytes));
}

void write_refusal_reply(QIODevice& out, const QString& message) {
    QByteArray reply;
    QDataStream stream(&reply, QIODevice::WriteOnly);
    stream.setVersion(STREAM_VERSION);
    // A refusal is only the header and the message; the reader insists that nothing follows it.
    stream << MAGIC << VERSION << KIND_REFUSAL << message;
    out.write(reply);
}

std::optional<HelperReply> read_helper_reply(const QByteArray& reply) {
    QDataStream in(reply);
    in.setVersion(STREAM_VERSION);
    // The reader shares the stream, so its bounded reads and the direct >> reads below advance the
    // same position.
    MetadataReader metadata_reader(in);
    quint32 magic = 0;
    quint8 version = 0;
    quint8 kind = 0;
    in >> magic >> version >> kind;
    if (in.status() != QDataStream::Ok || magic != MAGIC || version != VERSION) return std::nullopt;
    if (kind == KIND_REFUSAL) {
        // The refusal text is bounded like any metadata string.
        std::optional<QString> refusal = metadata_reader.take_text();
        if (!refusal || !in.atEnd()) return std::nullopt;
        HelperReply refused;
        refused.refusal = *refusal;
        return refused;
    }
    if (kind != KIND_IMAGE) return std::nullopt;

    qint32 width = 0, height = 0, bands = 0, band_format = 0, interpretation = 0;
    double xres = 0, yres = 0;
    bool has_format = false;
    in >> width >> height >> bands >> band_format >> interpretation >> xres >> yres >> has_format;
    // Every header number is checked before it sizes anything: sides and pixel count within the
    // image limits, bands in 1 .. 64, a real band format and interpretation, and finite,
    // non-negative resolutions.
    if (in.status() != QDataStream::Ok || width <= 0 || height <= 0 || qint64(width) * height > MAX_IMAGE_PIXELS ||
        width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || bands < 1 || bands > MAX_BANDS ||
        band_format < VIPS_FORMAT_UCHAR || band_format > VIPS_FORMAT_DPCOMPLEX || !is_interpretation(interpretation) ||
        !std::isfinite(xres) || !std::isfinite(yres) || xres < 0 || yres < 0) {
        return std::nullopt;
    }
    // Worked out in 64 bits from the checked values: 4000 × 3000 pixels × 4 bands × 4-byte floats
    // gives 192000000.
    const quint64 expected =
        quint64(width) * quint64(height) * quint64(bands) * quint64(vips_format_sizeof(VipsBandFormat(band_format)));

    // The fields go onto the image that will hold the pixels, so they are
    // read before the pixels are copied; a reply that fails later is
    // dropped whole.
    VipsImage* raw = vips_image_new_memory();
    // The memory image gets its shape now but no pixel buffer; vips_image_write_prepare allocates
    // that only after the whole header has been read.
    vips_image_init_fields(raw, width, height, bands, VipsBandFormat(band_format), VIPS_CODING_NONE,
                           VipsInterpretation(interpretation), xres, yres);
    // The VImage takes over the reference, so every early return below releases the image.
    vips::VImage image(raw);
    // The program holds the picture as it would one it decoded itself, so
    // the same budget refuses it before anything of its size is made.
    check_memory_to_open(width, height, qint64(VIPS_IMAGE_SIZEOF_PEL(raw)), mode_of(image));

    // The format string is read whether or not has_format was set; only a true flag applies it.
    const std::optional<QString> format = metadata_reader.take_text();
    if (!format) return std::nullopt;
    std::optional<QVariantMap> metadata = metadata_reader.take_map(0);
    if (!metadata || !metadata_reader.take_vips_fields(raw)) return std::nullopt;
    quint64 bytes = 0;
    in >> bytes;
    // The byte count must equal what the header implies and exactly what is left of the reply, so
    // the pixels neither run short nor have anything trailing them.
    if (in.status() != QDataStream::Ok || bytes != expected || quint64(reply.size() - in.device()->pos()) != bytes) {
        return std::nullopt;
    }
    if (vips_image_write_prepare(raw) != 0) {
        // A failed allocation is cleared from libvips's error buffer so it cannot colour later
        // messages.
        vips_error_clear();
        return std::nullopt;
    }
    // The copy starts where the stream stopped, straight after the byte count.
    memcpy(VIPS_IMAGE_ADDR(raw, 0, 0), reply.constData() + in.device()->pos(), size_t(bytes));

    HelperReply decoded;
    decoded.image = adopt_pixels(image);
    if (has_format) decoded.image->set_format(*format);
    decoded.image->metadata() = *metadata;
    return decoded;
}

RasterImage image_from_helper_reply(const QByteArray& reply, const QString& decoder) {
    const std::optional<HelperReply> read = read_helper_reply(reply);
    // A reply that cannot be read names the decoder. A refusal is thrown with the helper's text as
    // it stands, and run_helper may then add the decoder's printed line to it.
    if (!read) throw ImagingError(QStringLiteral("the %1 decoder returned a damaged reply").arg(decoder));
    if (!read->image) throw ImagingError(read->refusal);
    return *read->image;
}
