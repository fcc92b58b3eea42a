#pragma once

#include "imaging/DisplayColour.h"
#include "imaging/RasterImage.h"

#include <QImage>

// The display bitmap of `image` with its transparency kept, for a view that
// paints its own background under the picture (white, a checkerboard or
// dark, as the user chose; a choice of the screen only, never of the image):
// an image whose alpha shows (every layout with alpha but grey's, at any
// depth) as Format_ARGB32_Premultiplied, every other image opaque, as
// to_display_rgb32() makes it. Composited over white it shows the colours
// to_display_rgb32() gives. Never changes `image`.
// Throws ImagingError.
QImage to_display_with_alpha(const RasterImage& image, const DisplayColour& colour = display_colour());
