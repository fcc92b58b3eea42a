#include "imaging/formats/HeifPrimaryItem.h"

#include "imaging/formats/FileBytes.h"
#include "imaging/formats/IsoBoxes.h"

#include <QtEndian>

namespace {

// As in HeifSize.cpp: a few dozen boxes a level, and the walk gives up
// past this many.
constexpr int MAX_BOXES = 1000;

// Full boxes hold 4 bytes of version and flags before their contents.
constexpr qint64 FULL_BOX_HEADER = 4;

std::optional<IsoBox> meta_box(QIODevice& file) { return find_box(file, 0, file.size(), "meta", MAX_BOXES); }

// A 16-bit item number for version 0 of the box, 32 bits after.
std::optional<quint32> item_number(QIODevice& file, qint64 position, int version) {
    const std::optional<QByteArray> bytes = read_exactly(file, position, version == 0 ? 2 : 4);
    if (!bytes) return std::nullopt;
    return version == 0 ? quint32(qFromBigEndian<quint16>(bytes->constData())) : qFromBigEndian<quint32>(bytes->constData());
}

std::optional<int> box_version(QIODevice& file, const IsoBox& box) {
    const std::optional<QByteArray> header = read_exactly(file, box.contents, FULL_BOX_HEADER);
    if (!header || box.end - box.contents < FULL_BOX_HEADER) return std::nullopt;
    return int(quint8(header->at(0)));
}

}  // namespace

std::optional<QByteArray> heif_primary_item_type(QIODevice& file) {
    const std::optional<IsoBox> meta = meta_box(file);
    if (!meta) return std::nullopt;
    const qint64 children = meta->contents + FULL_BOX_HEADER;
    const std::optional<IsoBox> primary = find_box(file, children, meta->end, "pitm", MAX_BOXES);
    const std::optional<IsoBox> items = find_box(file, children, meta->end, "iinf", MAX_BOXES);
    if (!primary || !items) return std::nullopt;
    const std::optional<int> primary_version = box_version(file, *primary);
    const std::optional<int> items_version = box_version(file, *items);
    if (!primary_version || !items_version) return std::nullopt;
    const std::optional<quint32> wanted = item_number(file, primary->contents + FULL_BOX_HEADER, *primary_version);
    if (!wanted) return std::nullopt;
    // The entry count, then one "infe" box per item.
    qint64 position = items->contents + FULL_BOX_HEADER + (*items_version == 0 ? 2 : 4);
    for (int boxes = 0; boxes < MAX_BOXES && items->end - position >= 8; ++boxes) {
        const std::optional<IsoBox> entry = read_box(file, position, items->end);
        if (!entry) break;
        const std::optional<int> version = box_version(file, *entry);
        // Versions 2 and 3 name the item type: the item number, a 16-bit
        // protection index, then the type.
        if (entry->type == "infe" && version && *version >= 2) {
            const qint64 number_at = entry->contents + FULL_BOX_HEADER;
            const qint64 type_at = number_at + (*version == 2 ? 2 : 4) + 2;
            const std::optional<quint32> number = item_number(file, number_at, *version == 2 ? 0 : 1);
            const std::optional<QByteArray> type = read_exactly(file, type_at, 4);
            if (number && type && type_at + 4 <= entry->end && *number == *wanted) return *type;
        }
        position = entry->end;
    }
    return std::nullopt;
}

bool heif_has_generic_compression(QIODevice& file) {
    const std::optional<IsoBox> meta = meta_box(file);
    if (!meta) return false;
    const std::optional<IsoBox> properties = find_box(file, meta->contents + FULL_BOX_HEADER, meta->end, "iprp", MAX_BOXES);
    if (!properties) return false;
    const std::optional<IsoBox> container = find_box(file, properties->contents, properties->end, "ipco", MAX_BOXES);
    return container && find_box(file, container->contents, container->end, "cmpC", MAX_BOXES);
}
