#pragma once

// Private to imaging/: building RasterImage values from libvips images.

#include "imaging/RasterImage.h"

#include <vips/vips8>

// The mode name of a libvips image: "L", "LA", "RGB", "RGBA", "CMYK" for
// 8-bit layouts; 16-bit ones get a ";16" suffix ("I;16", "RGB;16" ...),
// 32-bit integer grey is "I" and float grey "F".
QString mode_of(const vips::VImage& image);

// Renders `image` wholly into memory and wraps it, with no source format and
// no metadata: the form of every edit result and canvas.
RasterImage adopt_pixels(const vips::VImage& image);

// The same, keeping `like`'s source format and metadata.
RasterImage adopt_pixels_like(const vips::VImage& image, const RasterImage& like);
