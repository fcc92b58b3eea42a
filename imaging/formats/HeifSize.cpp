#include "imaging/formats/HeifSize.h"

#include "imaging/formats/FileBytes.h"

#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

struct Box {
    QByteArray type;
    qint64 contents = 0;
    qint64 end = 0;
};

// The box at `position`, which must end by `end`: a 32-bit size counting
// the 8-byte header, 1 for a 64-bit size after the type, 0 for a box
// running to `end`.
std::optional<Box> read_box(QIODevice& file, qint64 position, qint64 end) {
    const std::optional<QByteArray> header = read_exactly(file, position, 8);
    if (!header || end - position < 8) return std::nullopt;
    const quint64 size = qFromBigEndian<quint32>(header->constData());
    Box box{header->mid(4, 4), position + 8, end};
    if (size == 1) {
        const std::optional<QByteArray> large = read_exactly(file, position + 8, 8);
        if (!large) return std::nullopt;
        const quint64 length = qFromBigEndian<quint64>(large->constData());
        if (length < 16 || length > quint64(end - position)) return std::nullopt;
        box.contents = position + 16;
        box.end = position + qint64(length);
    } else if (size != 0) {
        if (size < 8 || size > quint64(end - position)) return std::nullopt;
        box.end = position + qint64(size);
    }
    return box;
}

// A file names its metadata in a few dozen boxes at each level; past this
// many the walk gives up rather than read on through a hostile file.
constexpr int MAX_BOXES = 1000;

std::optional<Box> find_box(QIODevice& file, qint64 position, qint64 end, const char* type) {
    for (int boxes = 0; boxes < MAX_BOXES && end - position >= 8; ++boxes) {
        const std::optional<Box> box = read_box(file, position, end);
        if (!box) return std::nullopt;
        if (box->type == type) return box;
        position = box->end;
    }
    return std::nullopt;
}

// "meta" is a full box: 4 bytes of version and flags before its children.
constexpr qint64 FULL_BOX_HEADER = 4;

}  // namespace

std::optional<QSize> heif_declared_size(QIODevice& file) {
    const std::optional<Box> meta = find_box(file, 0, file.size(), "meta");
    if (!meta) return std::nullopt;
    const std::optional<Box> properties = find_box(file, meta->contents + FULL_BOX_HEADER, meta->end, "iprp");
    if (!properties) return std::nullopt;
    const std::optional<Box> container = find_box(file, properties->contents, properties->end, "ipco");
    if (!container) return std::nullopt;
    std::optional<QSize> largest;
    qint64 position = container->contents;
    for (int boxes = 0; boxes < MAX_BOXES && container->end - position >= 8; ++boxes) {
        const std::optional<Box> box = read_box(file, position, container->end);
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
