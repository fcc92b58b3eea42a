#pragma once

#include "imaging/RasterImage.h"

#include <QByteArray>

// JPEG 2000 pictures held in memory rather than in a file of their own: the
// 256 to 1024 sizes of many Mac icon files are stored this way, as JP2
// files or bare codestreams.

// Whether `bytes` start like JPEG 2000 data: the JP2 signature box, or a
// codestream's start and size markers.
bool is_jpeg2000(const QByteArray& bytes);

// Decodes them through libvips's JPEG 2000 loader the way files are
// decoded: the size checked from the header before any pixel is decoded,
// damaged data refused, the pixels wholly in memory. No source format, no
// metadata. Throws ImagingError.
RasterImage decode_jpeg2000(const QByteArray& bytes);
