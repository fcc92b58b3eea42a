#pragma once

#include "imaging/RasterImage.h"

// Preparing an image for a format that cannot hold its mode. Neither call
// changes `image`. Both throw ImagingError.

// A new "RGB" canvas of the image's size filled with white, with the image
// pasted onto it through its alpha channel: transparent pixels become white,
// opaque ones keep their colour, the ones in between are blended. Grey
// comes out as equal colour channels; an image without alpha keeps its
// pixels, in RGB.
// Like every canvas the program makes, the result has no source format and
// no metadata.
RasterImage flatten_over_white(const RasterImage& image);

// The image as 8-bit "RGBA": colour modes through libvips's standard
// conversion to sRGB (CMYK by its ICC profile, grey spread over the three
// channels, 16-bit scaled down), an existing alpha channel kept and scaled
// to 8 bits, opaque where there was none. Keeps the source format and
// metadata, like the other edits.
RasterImage convert_to_rgba(const RasterImage& image);
