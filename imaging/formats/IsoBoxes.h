#pragma once

// The boxes HEIF, AVIF and JPEG 2000 files are made of, read without
// trusting the lengths they claim.

#include <QByteArray>
#include <QIODevice>
#include <optional>

// One box: its four-letter type and where its contents lie in the file.
struct IsoBox {
    QByteArray type;
    qint64 contents = 0;
    qint64 end = 0;
};

// The box at `position`, which must end by `end`: a 32-bit size counting
// the 8-byte header, 1 for a 64-bit size after the type, 0 for a box
// running to `end`. Nothing when the header is cut short or the size does
// not fit.
std::optional<IsoBox> read_box(QIODevice& file, qint64 position, qint64 end);

// The first box of `type` among the boxes from `position` to `end`; nothing
// when a box is malformed or `max_boxes` pass without one, so a hostile
// file of endless boxes is never read through.
std::optional<IsoBox> find_box(QIODevice& file, qint64 position, qint64 end, const char* type, int max_boxes);
