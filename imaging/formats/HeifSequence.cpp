#include "imaging/formats/HeifSequence.h"

#include "imaging/formats/FileBytes.h"
#include "imaging/formats/IsoBoxes.h"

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
