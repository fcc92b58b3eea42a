#include "imaging/formats/TgaKind.h"

#include "imaging/formats/FileBytes.h"

#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

namespace {

constexpr qint64 HEADER = 18;
const QByteArray FOOTER_SIGNATURE("TRUEVISION-XFILE.\0", 18);
const QStringList EXTENSIONS = {QStringLiteral("tga"), QStringLiteral("icb"), QStringLiteral("vda"),
                                QStringLiteral("vst")};

enum ImageType { COLOUR_MAPPED = 1, COLOUR = 2, GREY = 3, RLE_COLOUR_MAPPED = 9, RLE_COLOUR = 10, RLE_GREY = 11 };

bool depth_fits(int type, int depth) {
    switch (type) {
    case COLOUR_MAPPED:
    case RLE_COLOUR_MAPPED:
    case GREY:
    case RLE_GREY: return depth == 8 || depth == 16;
    case COLOUR:
    case RLE_COLOUR: return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    default: return false;
    }
}

// Every field within what the format allows: a known image type, a
// colour map where the type needs one and of a real entry size, a size,
// a pixel depth of that type, alpha bits within it, and the header, the
// image ID and the colour map all inside the file.
bool consistent(const uchar* h, qint64 file_size) {
    const int id_length = h[0], map_type = h[1], type = h[2];
    const int map_length = qFromLittleEndian<quint16>(h + 5), map_entry_bits = h[7];
    const int width = qFromLittleEndian<quint16>(h + 12), height = qFromLittleEndian<quint16>(h + 14);
    const int depth = h[16], descriptor = h[17];
    if (map_type > 1 || !depth_fits(type, depth) || width == 0 || height == 0) return false;
    const bool mapped = type == COLOUR_MAPPED || type == RLE_COLOUR_MAPPED;
    if (mapped && map_type != 1) return false;
    qint64 map_bytes = 0;
    if (map_type == 1) {
        if (map_length == 0) return false;
        if (map_entry_bits != 15 && map_entry_bits != 16 && map_entry_bits != 24 && map_entry_bits != 32) return false;
        map_bytes = qint64(map_length) * ((map_entry_bits + 7) / 8);
    }
    // The two top bits of the descriptor are unused; the low four count
    // the alpha bits of a pixel.
    if ((descriptor & 0xc0) != 0 || (descriptor & 0x0f) > depth) return false;
    return HEADER + id_length + map_bytes <= file_size;
}

bool looks_named_or_signed(QIODevice& file, const QString& path) {
    if (EXTENSIONS.contains(QFileInfo(path).suffix().toLower())) return true;
    const std::optional<QByteArray> tail =
        read_exactly(file, file.size() - FOOTER_SIGNATURE.size(), FOOTER_SIGNATURE.size());
    return tail && *tail == FOOTER_SIGNATURE;
}

}  // namespace

std::optional<QString> unread_tga_kind(QIODevice& file, const QString& path) {
    const std::optional<QByteArray> header = read_exactly(file, 0, HEADER);
    if (!header) return std::nullopt;
    const auto* h = reinterpret_cast<const uchar*>(header->constData());
    if (!consistent(h, file.size()) || !looks_named_or_signed(file, path)) return std::nullopt;
    switch (h[2]) {
    case COLOUR_MAPPED: return QStringLiteral("colour-mapped");
    case GREY: return QStringLiteral("grey");
    case RLE_COLOUR_MAPPED: return QStringLiteral("run-length colour-mapped");
    case RLE_COLOUR: return QStringLiteral("run-length colour");
    case RLE_GREY: return QStringLiteral("run-length grey");
    case COLOUR:
        // Qt reads 16, 24 and 32 bits of true colour.
        if (h[16] == 15) return QStringLiteral("15-bit colour");
        return std::nullopt;
    default: return std::nullopt;
    }
}
