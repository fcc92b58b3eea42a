#pragma once

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <vector>

// Read-only looks at what an image carries besides its mode and size: for
// checking that encoders keep what they should, and for anything that wants
// to show it.

// The embedded ICC profile, or empty when the image has none.
QByteArray embedded_icc_profile(const RasterImage& image);

// The raw EXIF block, or empty when the image has none.
QByteArray embedded_exif(const RasterImage& image);

// Every sample as a real, row by row from the top, the bands of a pixel side
// by side (for "RGBA": R, G, B, A of the first pixel, then the next). 16-bit
// and float samples keep their own range. Throws ImagingError.
std::vector<double> pixel_samples(const RasterImage& image);
