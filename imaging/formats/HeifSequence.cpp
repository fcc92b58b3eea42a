#include "imaging/formats/HeifSequence.h"

#include "imaging/formats/FileBytes.h"
#include "imaging/formats/IsoBoxes.h"

#include <QtEndian>
#include <limits>

namespace {

// As in HeifSize.cpp: a file has a handful of top-level boxes, and the
// walk gives up past this many.
constexpr int MAX_BOXES = 1000;

}  // namespace

bool is_avif_sequence(QIODevice& file) {
    const std::optional<IsoBox> first = read_box(file, 0, file.size());
    if (!first || first->type != "ftyp" || first->end - first->contents < 4) return false;
    const std::optional<QByteArray> major = read_exactly(file, first->contents, 4);
    return major && *major == "avis";
}

bool holds_only_a_sequence(QIODevice& file) {
    return find_box(file, 0, file.size(), "moov", MAX_BOXES) && !find_box(file, 0, file.size(), "meta", MAX_BOXES);
}

std::optional<int> sequence_frame_count(QIODevice& file) {
    std::optional<IsoBox> box = find_box(file, 0, file.size(), "moov", MAX_BOXES);
    for (const char* type : {"trak", "mdia", "minf", "stbl", "stsz"}) {
        if (!box) return std::nullopt;
        box = find_box(file, box->contents, box->end, type, MAX_BOXES);
    }
    // A full box: version and flags, the size shared by every sample (or
    // 0), then the number of samples.
    if (!box || box->end - box->contents < 12) return std::nullopt;
    const std::optional<QByteArray> fields = read_exactly(file, box->contents + 8, 4);
    if (!fields) return std::nullopt;
    const quint32 count = qFromBigEndian<quint32>(fields->constData());
    if (count == 0 || count > quint32(std::numeric_limits<int>::max())) return std::nullopt;
    return int(count);
}
