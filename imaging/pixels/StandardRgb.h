#pragma once

// Private to imaging/: libvips's standard colour conversion to 8-bit sRGB.

#include <vips/vips8>

// `image` as three 8-bit sRGB bands, any alpha dropped: CMYK through the
// embedded ICC profile (or libvips's default CMYK one), grey spread over the
// three channels, 16-bit scaled down, 32-bit and float taken as 0-255.
vips::VImage standard_rgb8(const vips::VImage& image);
