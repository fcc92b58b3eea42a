#pragma once

#include "imaging/RasterImage.h"

#include <QString>

// Decodes the file at `path` by its content, never by its name: libvips's
// loaders first, then Qt's image plugins (BMP, ICO, ICNS ...). Photos come
// back upright (EXIF orientation applied). The pixels are wholly in memory
// when this returns; nothing keeps reading the file. A file with several
// frames or pages (an animation, a multi-page TIFF, a HEIF collection)
// gives a value holding every frame (RasterImage::frame_count()), unless
// memory cannot hold them all, the file has more than 10,000, or they
// cannot be decoded: then the value holds the first, and its metadata entry
// FILE_FRAMES (an int) says how many the file has, FRAMES_TOO_LARGE (a
// bool) whether memory or their number was the reason.
// Throws ImagingError. JPEG 2000, JPEG XL and the formats of Qt's other
// readers are decoded in the helper process (imaging/vips/DecodeHelper.h).
RasterImage decode_image(const QString& path);

// The most frames one picture holds; a file of more shows its first.
inline constexpr int MAX_HELD_FRAMES = 10'000;

inline const QString FILE_FRAMES = QStringLiteral("frames");
inline const QString FRAMES_TOO_LARGE = QStringLiteral("frames too large");

// The same decode with every decoder run in this process: what the helper
// itself does.
RasterImage decode_image_in_this_process(const QString& path);
