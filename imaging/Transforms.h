#pragma once

#include "imaging/RasterImage.h"

// Exact geometric edits. Each returns a new image with the source format and
// metadata of the one it came from; the original is never touched. An image
// that still leads back to its JPEG file (RasterImage::lossless_jpeg) keeps
// that way back, with the edit composed in.

// 90 (clockwise), -90 (counter-clockwise) or 180.
RasterImage rotate_quarter_turns(const RasterImage& image, int degrees);

// Left to right when `horizontal`, else top to bottom.
RasterImage mirror(const RasterImage& image, bool horizontal);

// The box from (left, top) to (right, bottom), right and bottom exclusive.
RasterImage crop_box(const RasterImage& image, int left, int top, int right, int bottom);
