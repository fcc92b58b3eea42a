#pragma once

#include "imaging/RasterImage.h"

// Whether `image` carries an embedded colour profile that its display
// cannot use (damaged, or for another colour space than its pixels): such
// a picture is shown as sRGB.
bool has_unusable_colour_profile(const RasterImage& image);

// Whether `image` carries an embedded profile that means something else
// than sRGB (a picture without one is sRGB).
bool has_non_srgb_profile(const RasterImage& image);

// `image` with its colour converted from its embedded profile to 8-bit
// sRGB (alpha kept), and without a profile, for formats that carry none.
// An image without a usable profile comes back unchanged. Throws
// ImagingError.
RasterImage converted_to_srgb(const RasterImage& image);
