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

// A Lanczos resample to `width` × `height`: the resampler's own working
// memory (it makes no image between its passes) beside its result, then the
// result and its bitmap, whichever moment holds more.
std::int64_t resample_working_bytes(const RasterImage& image, int width, int height);
