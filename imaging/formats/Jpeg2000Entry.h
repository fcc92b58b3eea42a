#pragma once

#include "imaging/RasterImage.h"

#include <QByteArray>

// JPEG 2000 pictures held in memory rather than in a file of their own: the
// 256 to 1024 sizes of many Mac icon files are stored this way, each a whole
// JP2 file.

// Whether `bytes` start with the JP2 signature box. Qt's ICNS reader lists
// an entry as a picture by that signature only; a bare codestream never
// becomes a frame.
bool is_jpeg2000(const QByteArray& bytes);

// Decodes them through libvips's JPEG 2000 loader the way files are
// decoded: the size checked from the header before any pixel is decoded,
// damaged data refused, the pixels wholly in memory. No source format, no
// metadata. Throws ImagingError. The loader runs in the helper process
// (imaging/vips/DecodeHelper.h), as it does for JPEG 2000 files.
RasterImage decode_jpeg2000(const QByteArray& bytes);

// The same decode in this process: what the helper itself does.
RasterImage decode_jpeg2000_in_this_process(const QByteArray& bytes);
