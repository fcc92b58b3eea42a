/*
 * Walks ISO base media boxes inside a byte range and accepts a box's claimed size only when that
 * size fits the range. find_box moves from box to box through the ends that read_box returns, and
 * stops at the wanted type, at a malformed box or at its box limit.
 */
#include "imaging/formats/IsoBoxes.h"

#include "imaging/formats/FileBytes.h"

#include <QtEndian>

std::optional<IsoBox> read_box(QIODevice& file, qint64 position, qint64 end) {
    const std::optional<QByteArray> header = read_exactly(file, position, 8);
    if (!header || end - position < 8) return std::nullopt;
    const quint64 size = qFromBigEndian<quint32>(header->constData());
    // These defaults serve a size of 0: the contents start after the 8-byte header and run to
    // `end`.
    IsoBox box{header->mid(4, 4), position + 8, end};
    if (size == 1) {
        const std::optional<QByteArray> large = read_exactly(file, position + 8, 8);
        if (!large) return std::nullopt;
        const quint64 length = qFromBigEndian<quint64>(large->constData());
        if (length < 16 || length > quint64(end - position)) return std::nullopt;
        box.contents = position + 16;
        box.end = position + qint64(length);
    } else if (size != 0) {
        // At position 100, a size of 24 gives contents from 108 to 124.
        if (size < 8 || size > quint64(end - position)) return std::nullopt;
        box.end = position + qint64(size);
    }
    return box;
}

std::optional<IsoBox> find_box(QIODevice& file, qint64 position, qint64 end, const char* type, int max_boxes) {
    for (int boxes = 0; boxes < max_boxes && end - position >= 8; ++boxes) {
        const std::optional<IsoBox> box = read_box(file, position, end);
        if (!box) return std::nullopt;
        if (box->type == type) return box;
        position = box->end;
    }
    return std::nullopt;
}
