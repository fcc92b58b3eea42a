#pragma once

#include "imaging/RasterImage.h"

#include <cstdint>

// The memory an edit allocates while the image it works on is still held:
// its intermediates, its result and the result's display bitmap. What the
// document already holds (the image, its bitmap, the history) is not in
// these figures; the memory available when the edit starts has it counted.

// A quarter turn, a mirror or a crop to `width` × `height`: the result in
// the image's own sample format, then its bitmap.
std::int64_t transform_working_bytes(const RasterImage& image, int width, int height);

// A Lanczos resample to `width` × `height` as imaging/pixels/Resample.cpp does it:
// an image with alpha is filtered premultiplied (8-bit samples in 16 bits,
// others in float), each enlarging pass renders its input and its output
// into memory, and the result is converted back into the image's format
// before its bitmap is made. The figure is the largest of those moments.
std::int64_t resample_working_bytes(const RasterImage& image, int width, int height);
