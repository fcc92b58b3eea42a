#pragma once

// Private to imaging/: the enlarging half of the Lanczos resampler.
//
// libvips's own reduce only shrinks, so enlarging is done here: a separable
// Lanczos filter of three lobes, not widened (an enlargement has no detail
// to average away), with the weights worked out once per output column or
// row and normalised to sum 1. Pixel centres sit at half-integers, as in
// libvips's reduce, and samples beyond the edge repeat the edge pixel.
// 8- and 16-bit samples are filtered in fixed point, float samples in
// floating point; results are rounded and clamped to the sample range.
//
// The result is a memory image of the same format, band count,
// interpretation and metadata as `image`.

#include <vips/vips8>

// `image` stretched to `width` columns; `width` is at least its own width.
vips::VImage lanczos_enlarge_width(const vips::VImage& image, int width);

// `image` stretched to `height` rows; `height` is at least its own height.
vips::VImage lanczos_enlarge_height(const vips::VImage& image, int height);
