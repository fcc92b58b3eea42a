#pragma once

// Private to imaging/: the separable Lanczos 3 resampler behind Resize and
// the DPI resample, one filter for both directions.
//
// Each axis is filtered on its own (LanczosWeights.h): shrinking widens the
// kernel by the factor, enlarging keeps it at three samples a side, and the
// weights of every output sample sum to exactly one, so a flat picture stays
// exactly flat at any factor. Samples beyond the edge repeat the edge pixel.
// The sums are exact for 8- and 16-bit samples and kept in double precision
// for the others; every result is rounded (half up) and clamped to the
// sample range only at the very end, so each sample is within one step of
// the same filter worked out in doubles.
//
// Both passes run over whole rows: across a row over its contiguous samples,
// down the picture as a weighted sum of whole source rows. The output rows
// are split into bands over the machine's cores (WorkerBands.h), each band
// making both passes for its own rows.

#include <cstdint>
#include <vips/vips8>

// `image` resampled to exactly `width` × `height`, as a memory image of the
// same sample format, band count, interpretation, resolution and other
// metadata. With `weight_by_alpha` the last band is alpha and the colour
// bands are filtered weighted by it (premultiplied on the way into the
// first pass, divided back on the way out of the last); where the filtered
// alpha is nothing the colour is black. Coded and complex images are
// refused with an ImagingError.
vips::VImage lanczos_resample(const vips::VImage& image, int width, int height, bool weight_by_alpha);

// The most memory, in bytes, lanczos_resample() holds at once besides its
// source (already in memory) and its result. No image between the passes is
// ever made: when both axes change, each worker keeps a ring of the rows
// that one output row reads (a float a sample, a double for 32-bit and
// double samples), besides a few rows of sums and the weight tables. Alpha
// weighting needs no copy of the picture either: it is done row by row
// inside the first pass.
std::int64_t lanczos_working_bytes(int source_width, int source_height, int bands, VipsBandFormat format, int width,
                                   int height, bool weight_by_alpha);
