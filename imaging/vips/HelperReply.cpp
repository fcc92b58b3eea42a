#include "imaging/vips/HelperReply.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

#include <QDataStream>
#include <QIODevice>
#include <QPointF>
#include <QSize>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <memory>
#include <vips/vips8>

namespace {

constexpr quint32 MAGIC = 0x51564452;  // "QVDR"
constexpr quint8 VERSION = 1;
constexpr quint8 KIND_IMAGE = 1;
constexpr quint8 KIND_REFUSAL = 2;
constexpr QDataStream::Version STREAM_VERSION = QDataStream::Qt_6_0;

constexpr int MAX_BANDS = 64;
constexpr int MAX_NESTING = 4;
constexpr quint32 MAX_ENTRIES = 100'000;

// The kinds of metadata value that cross: what the metadata map and
// libvips's header fields hold.
enum class Tag : quint8 { Bool = 1, Int, LongLong, Double, String, Bytes, Point, Size, List, Map, Blob, UInt, ULongLong };

// Header fields libvips keeps in the image itself; the reply carries them
// on their own, and the file name would be the helper's.
bool is_builtin_field(const char* name) {
    static const char* const builtin[] = {"width", "height",  "bands", "format", "coding",   "interpretation",
                                          "xres",  "yres",    "xoffset", "yoffset", "filename", "mode"};
    for (const char* field : builtin) {
        if (qstrcmp(name, field) == 0) return true;
    }
    return false;
}

bool crosses(const QVariant& value, int depth) {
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

void put_value(QDataStream& out, const QVariant& value, int depth);

void put_map(QDataStream& out, const QVariantMap& map, int depth) {
    quint32 count = 0;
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
        for (const QVariant& item : value.toList()) {
            if (crosses(item, depth + 1)) items << item;
        }
        out << quint8(Tag::List) << quint32(items.size());
        for (const QVariant& item : items) put_value(out, item, depth + 1);
        break;
    }
    case QMetaType::QVariantMap:
        out << quint8(Tag::Map);
        put_map(out, value.toMap(), depth);
        break;
    default: break;
    }
}

std::optional<QVariant> take_value(QDataStream& in, int depth);

std::optional<QVariantMap> take_map(QDataStream& in, int depth) {
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > MAX_ENTRIES) return std::nullopt;
    QVariantMap map;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        in >> key;
        std::optional<QVariant> value = take_value(in, depth + 1);
        if (!value || in.status() != QDataStream::Ok) return std::nullopt;
        map.insert(key, *value);
    }
    return map;
}

std::optional<QVariant> take_value(QDataStream& in, int depth) {
    if (depth > MAX_NESTING) return std::nullopt;
    quint8 tag = 0;
    in >> tag;
    QVariant value;
    switch (Tag(tag)) {
    case Tag::Bool: { bool v = false; in >> v; value = v; break; }
    case Tag::Int: { qint32 v = 0; in >> v; value = int(v); break; }
    case Tag::UInt: { quint32 v = 0; in >> v; value = uint(v); break; }
    case Tag::LongLong: { qint64 v = 0; in >> v; value = qlonglong(v); break; }
    case Tag::ULongLong: { quint64 v = 0; in >> v; value = qulonglong(v); break; }
    case Tag::Double: { double v = 0; in >> v; value = v; break; }
    case Tag::String: { QString v; in >> v; value = v; break; }
    case Tag::Bytes: { QByteArray v; in >> v; value = v; break; }
    case Tag::Point: { QPointF v; in >> v; value = v; break; }
    case Tag::Size: { QSize v; in >> v; value = v; break; }
    case Tag::List: {
        quint32 count = 0;
        in >> count;
        if (count > MAX_ENTRIES) return std::nullopt;
        QVariantList items;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            std::optional<QVariant> item = take_value(in, depth + 1);
            if (!item) return std::nullopt;
            items << *item;
        }
        value = items;
        break;
    }
    case Tag::Map: {
        std::optional<QVariantMap> map = take_map(in, depth);
        if (!map) return std::nullopt;
        value = *map;
        break;
    }
    default: return std::nullopt;
    }
    if (in.status() != QDataStream::Ok) return std::nullopt;
    return value;
}

// libvips's own header fields of the kinds a decoder sets: numbers, text
// and blobs (the ICC profile, the EXIF and XMP blocks).
void put_vips_fields(QDataStream& out, VipsImage* image) {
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
            out << quint8(Tag::String) << QByteArray(value ? value : "");
        }
    }
}

bool take_vips_fields(QDataStream& in, VipsImage* image) {
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > MAX_ENTRIES) return false;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray name;
        quint8 tag = 0;
        in >> name >> tag;
        if (in.status() != QDataStream::Ok || name.isEmpty() || name.contains('\0')) return false;
        if (Tag(tag) == Tag::Int) {
            qint32 value = 0;
            in >> value;
            if (!is_builtin_field(name.constData())) vips_image_set_int(image, name.constData(), value);
        } else if (Tag(tag) == Tag::Double) {
            double value = 0;
            in >> value;
            if (!is_builtin_field(name.constData())) vips_image_set_double(image, name.constData(), value);
        } else if (Tag(tag) == Tag::Blob || Tag(tag) == Tag::String) {
            QByteArray value;
            in >> value;
            if (is_builtin_field(name.constData())) continue;
            if (Tag(tag) == Tag::Blob) {
                vips_image_set_blob_copy(image, name.constData(), value.constData(), size_t(value.size()));
            } else {
                vips_image_set_string(image, name.constData(), value.constData());
            }
        } else {
            return false;
        }
    }
    return in.status() == QDataStream::Ok;
}

bool is_interpretation(int value) {
    GEnumClass* values = G_ENUM_CLASS(g_type_class_ref(VIPS_TYPE_INTERPRETATION));
    const bool known = g_enum_get_value(values, value) != nullptr;
    g_type_class_unref(values);
    return known;
}

}  // namespace

void write_image_reply(QIODevice& out, const RasterImage& image) {
    VipsImage* pixels = image.pixels().image.get_image();
    if (vips_image_wio_input(pixels) != 0) throw ImagingError(QStringLiteral("the decoded pixels are not in memory"));
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream.setVersion(STREAM_VERSION);
    stream << MAGIC << VERSION << KIND_IMAGE;
    stream << qint32(pixels->Xsize) << qint32(pixels->Ysize) << qint32(pixels->Bands) << qint32(pixels->BandFmt)
           << qint32(pixels->Type) << pixels->Xres << pixels->Yres;
    stream << image.format().has_value() << image.format().value_or(QString());
    put_map(stream, image.metadata(), 0);
    put_vips_fields(stream, pixels);
    const quint64 bytes = VIPS_IMAGE_SIZEOF_IMAGE(pixels);
    stream << bytes;
    out.write(header);
    out.write(static_cast<const char*>(static_cast<const void*>(VIPS_IMAGE_ADDR(pixels, 0, 0))), qint64(bytes));
}

void write_refusal_reply(QIODevice& out, const QString& message) {
    QByteArray reply;
    QDataStream stream(&reply, QIODevice::WriteOnly);
    stream.setVersion(STREAM_VERSION);
    stream << MAGIC << VERSION << KIND_REFUSAL << message;
    out.write(reply);
}

std::optional<HelperReply> read_helper_reply(const QByteArray& reply) {
    QDataStream in(reply);
    in.setVersion(STREAM_VERSION);
    quint32 magic = 0;
    quint8 version = 0;
    quint8 kind = 0;
    in >> magic >> version >> kind;
    if (in.status() != QDataStream::Ok || magic != MAGIC || version != VERSION) return std::nullopt;
    if (kind == KIND_REFUSAL) {
        HelperReply refused;
        in >> refused.refusal;
        if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
        return refused;
    }
    if (kind != KIND_IMAGE) return std::nullopt;

    qint32 width = 0, height = 0, bands = 0, band_format = 0, interpretation = 0;
    double xres = 0, yres = 0;
    bool has_format = false;
    QString format;
    in >> width >> height >> bands >> band_format >> interpretation >> xres >> yres >> has_format >> format;
    std::optional<QVariantMap> metadata = take_map(in, 0);
    if (in.status() != QDataStream::Ok || !metadata) return std::nullopt;
    if (width <= 0 || height <= 0 || qint64(width) * height > MAX_IMAGE_PIXELS || width > MAX_IMAGE_SIDE ||
        height > MAX_IMAGE_SIDE || bands < 1 || bands > MAX_BANDS || band_format < VIPS_FORMAT_UCHAR ||
        band_format > VIPS_FORMAT_DPCOMPLEX || !is_interpretation(interpretation) || !std::isfinite(xres) ||
        !std::isfinite(yres) || xres < 0 || yres < 0) {
        return std::nullopt;
    }
    const quint64 expected =
        quint64(width) * quint64(height) * quint64(bands) * quint64(vips_format_sizeof(VipsBandFormat(band_format)));

    // The fields go onto the image that will hold the pixels, so they are
    // read before the pixels are copied; a reply that fails later is
    // dropped whole.
    VipsImage* raw = vips_image_new_memory();
    vips_image_init_fields(raw, width, height, bands, VipsBandFormat(band_format), VIPS_CODING_NONE,
                           VipsInterpretation(interpretation), xres, yres);
    vips::VImage image(raw);
    quint64 bytes = 0;
    if (!take_vips_fields(in, raw)) return std::nullopt;
    in >> bytes;
    if (in.status() != QDataStream::Ok || bytes != expected || quint64(reply.size() - in.device()->pos()) != bytes) {
        return std::nullopt;
    }
    if (vips_image_write_prepare(raw) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    memcpy(VIPS_IMAGE_ADDR(raw, 0, 0), reply.constData() + in.device()->pos(), size_t(bytes));

    HelperReply decoded;
    decoded.image = adopt_pixels(image);
    if (has_format) decoded.image->set_format(format);
    decoded.image->metadata() = *metadata;
    return decoded;
}
