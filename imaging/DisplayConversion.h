#pragma once

#include "imaging/RasterImage.h"

#include <QImage>

// The image as packed 8-bit RGB (Format_RGB888, stride width × 3) for the
// screen: "RGBA" composited over white, "L" as grey, "RGB" as it is, every
// other mode through libvips's colour conversion with its alpha dropped
// (CMYK through the embedded or default ICC profile, 16-bit scaled down).
// Never changes `image`. Throws ImagingError.
QImage to_display_rgb(const RasterImage& image);


// The same pixels in the layout a QPixmap keeps for an opaque picture,
// Format_RGB32 (0xffRRGGBB in native byte order, stride width × 4), so that
// QPixmap::fromImage adopts them as they are instead of converting them:
// libvips writes that layout itself, straight into the QImage's memory.
// The values are exactly those of to_display_rgb(). Throws ImagingError.
QImage to_display_rgb32(const RasterImage& image);
