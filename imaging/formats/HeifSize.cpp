#include "imaging/formats/HeifSize.h"

#include "imaging/formats/FileBytes.h"
#include "imaging/formats/IsoBoxes.h"

#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

// A file names its metadata in a few dozen boxes at each level; past this
// many the walk gives up rather than read on through a hostile file.
constexpr int MAX_BOXES = 1000;

// "meta" is a full box: 4 bytes of version and flags before its children.
constexpr qint64 FULL_BOX_HEADER = 4;

}  // namespace

std::optional<QSize> heif_declared_size(QIODevice& file) {
    const std::optional<IsoBox> meta = find_box(file, 0, file.size(), "meta", MAX_BOXES);
    if (!meta) return std::nullopt;
    const std::optional<IsoBox> properties = find_box(file, meta->contents + FULL_BOX_HEADER, meta->end, "iprp", MAX_BOXES);
    if (!properties) return std::nullopt;
    const std::optional<IsoBox> container = find_box(file, properties->contents, properties->end, "ipco", MAX_BOXES);
    if (!container) return std::nullopt;
    std::optional<QSize> largest;
    qint64 position = container->contents;
    for (int boxes = 0; boxes < MAX_BOXES && container->end - position >= 8; ++boxes) {
        const std::optional<IsoBox> box = read_box(file, position, container->end);
        if (!box) break;
        if (box->type == "ispe") {
            // Version and flags, then width and height.
            const std::optional<QByteArray> extents = read_exactly(file, box->contents, 12);
            if (extents && box->end - box->contents >= 12) {
                constexpr quint32 largest_int = quint32(std::numeric_limits<int>::max());
                const int width = int(std::min(qFromBigEndian<quint32>(extents->constData() + 4), largest_int));
                const int height = int(std::min(qFromBigEndian<quint32>(extents->constData() + 8), largest_int));
                if (!largest || qint64(width) * height > qint64(largest->width()) * largest->height()) {
                    largest = QSize(width, height);
                }
            }
        }
        position = box->end;
    }
    return largest;
}
