#pragma once

// Private to imaging/: TIFF files of 64-bit floating-point samples, which
// libvips 8.14's TIFF loader refuses ("samples out of range": it reads at
// most 32 bits a sample). libtiff itself reads them; the pixels stay 64-bit
// floating point, grey as it is and colour as linear light (scRGB), the way
// libvips reads 32-bit float TIFFs.

#include "imaging/RasterImage.h"

#include <QString>
#include <optional>

// Whether the first image of the TIFF file at `path` has 64-bit
// floating-point samples. False for anything else, unreadable files
// included.
bool is_double_tiff(const QString& path);

// Decodes that image wholly: 1 to 4 samples a pixel, strips or tiles,
// either planar layout, any compression libtiff knows. The size is checked
// before any pixel is read. Throws ImagingError.
RasterImage decode_double_tiff(const QString& path);

// The bits of each sample of the first image of the TIFF file at `path`;
// nothing when libtiff cannot open it.
std::optional<int> tiff_bits_per_sample(const QString& path);
