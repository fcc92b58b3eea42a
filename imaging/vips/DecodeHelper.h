#pragma once

// Private to imaging/: decoding in the helper process, quorvane-decode.
//
// The decoders libvips does not trust with hostile files (JPEG 2000, JPEG
// XL) and Qt's readers for the rarer formats (Netpbm, TGA, XBM, XPM, WBMP
// ...) run there rather than in the program: one of them, libvips 8.14's
// JPEG 2000 loader, writes past its memory on a public test file and glibc
// ends the process, which in the program would lose every unsaved edit.
// In the helper such a fault, or a decode that runs away with memory or
// time, ends only the helper, and the user gets an error box.

#include "imaging/ImageLimits.h"
#include "imaging/RasterImage.h"
#include "imaging/vips/LimitedProcess.h"

#include <QByteArray>
#include <QString>

// The helper holds the file's bytes, the decoder's own working memory and
// the decoded image: OpenJPEG keeps every sample as a 32-bit integer, so a
// 100-megapixel RGBA picture takes 1.6 GB before libvips's copy; 4 GiB
// holds the largest image the program accepts and stops a bomb well short
// of the machine. Half a minute of processor time decodes 24 megapixels of
// JPEG 2000 about ten times over; the wall-clock bound is twice that, for a
// busy machine.
inline constexpr ProcessLimits DECODE_HELPER_LIMITS{
    4LL * 1024 * 1024 * 1024,
    120,
    240'000,
    // The largest image (four 32-bit float bands) and its metadata.
    MAX_IMAGE_PIXELS * 16 + 256LL * 1024 * 1024,
};

// Where the helper is: beside the program (the build tree and an installed
// copy alike), else where this build made it (for tests, benchmarks and
// tools built elsewhere in the tree). Empty when it is in neither place.
QString decode_helper_path();

// Decodes the file at `path` there, as decode_image would; `decoder` names
// the decoder for messages ("JPEG 2000"). Throws ImagingError with the
// decoder's own refusal, or "the {decoder} decoder failed on this file"
// when it crashed, ran into a limit or was stopped.
RasterImage decode_file_in_helper(const QString& path, const QString& decoder,
                                  const ProcessLimits& limits = DECODE_HELPER_LIMITS);

// Decodes JPEG 2000 data held in memory there, as decode_jpeg2000 would.
RasterImage decode_jpeg2000_in_helper(const QByteArray& bytes,
                                      const ProcessLimits& limits = DECODE_HELPER_LIMITS);

// The helper's exit status when memory ran out outside libvips's own
// checks.
inline constexpr int HELPER_OUT_OF_MEMORY = 3;
