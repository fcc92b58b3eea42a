#pragma once

#include "imaging/RasterImage.h"

// Resamples `image` to exactly `width` × `height` with a Lanczos filter of
// three lobes, each axis on its own, in both directions through our own
// filter (LanczosResampler.h): widened by the factor when shrinking, so a
// flat picture stays exactly flat however large the factor. Pixel centres
// sit at half-integers, so the picture never shifts.
//
// An image with alpha is filtered with its colour weighted by alpha
// (premultiplied, filtered, divided back), so a fully transparent pixel's
// colour never reaches its visible neighbours. Every mode keeps its sample
// format (16-bit stays 16-bit, float stays float) and its band layout; the
// result carries the source format name and metadata of `image`.
//
// A width or height below 1, or a size beyond the program's pixel limit, is
// refused with an ImagingError before anything is allocated.
RasterImage resample_lanczos(const RasterImage& image, int width, int height);
