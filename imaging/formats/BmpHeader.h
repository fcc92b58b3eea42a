#pragma once

#include "imaging/RasterImage.h"

#include <QtGlobal>
#include <optional>

class QIODevice;

// What a BMP file's headers declare. Qt's reader does not report the size
// before decoding, cannot tell "no resolution" (0 pixels per metre) from its
// own default, and pads a file that holds fewer rows than it claims with
// blank ones, so the decoder checks these first.
struct BmpHeader {
    qint64 width = 0;
    qint64 height = 0;  // rows, whichever way they run
    int bits_per_pixel = 0;
    quint32 compression = 0;  // BI_RGB, BI_RLE8, ...
    quint32 data_offset = 0;
    qint64 file_size = 0;
    std::optional<Resolution> dpi;

    // Uncompressed pixel data is rows of whole 32-bit words; RLE data has
    // no size known from the header.
    bool is_uncompressed() const;
    // Bytes from the start of the file to the end of the last row, for
    // uncompressed files; the largest qint64 when the fields are negative
    // or their product overflows.
    qint64 end_of_pixels() const;
};

// Reads the file and info headers (Windows BMP, info header of 40 bytes or
// more) from the start of `file`; nothing when the file is not such a BMP.
std::optional<BmpHeader> read_bmp_header(QIODevice& file);

// Refuses a header whose image the program could not hold or whose
// uncompressed rows run past the end of the file. Throws ImagingError.
void check_bmp_header(const BmpHeader& header);
