#pragma once

#include "imaging/RasterImage.h"

#include <QImage>

// The image as packed 8-bit RGB (Format_RGB888, stride width × 3) for the
// screen: the colour through libvips's conversion to sRGB (CMYK through the
// embedded or default ICC profile, 16-bit scaled down, float colour as
// linear light), composited over white through its alpha at any depth
// ("RGBA", "RGBA;16", "RGBA;F", "CMYKA" ...), except grey's: "LA" shows its
// grey alone. A picture of more bands than that shows its first three as
// RGB, a 2-band one without alpha its first as grey; every band stays in
// the image. Never changes `image`. Throws ImagingError.
QImage to_display_rgb(const RasterImage& image);


// The same pixels in the layout a QPixmap keeps for an opaque picture,
// Format_RGB32 (0xffRRGGBB in native byte order, stride width × 4), so that
// QPixmap::fromImage adopts them as they are instead of converting them:
// libvips writes that layout itself, straight into the QImage's memory.
// The values are exactly those of to_display_rgb(). Throws ImagingError.
QImage to_display_rgb32(const RasterImage& image);
