#pragma once

#include "imaging/RasterImage.h"

#include <QString>

// Decodes the file at `path` by its content, never by its name: libvips's
// loaders first, then Qt's image plugins (BMP, ICO, ICNS ...). Photos come
// back upright (EXIF orientation applied). The pixels are wholly in memory
// when this returns; nothing keeps reading the file. Of a file with several
// frames or pages (an animation, a multi-page TIFF) the first is decoded,
// and the metadata entry "frames" (an int) holds how many the file has; it
// is absent for a file of one picture.
// Throws ImagingError. JPEG 2000, JPEG XL and the formats of Qt's other
// readers are decoded in the helper process (imaging/vips/DecodeHelper.h).
RasterImage decode_image(const QString& path);

// The same decode with every decoder run in this process: what the helper
// itself does.
RasterImage decode_image_in_this_process(const QString& path);
