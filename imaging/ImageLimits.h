#pragma once

// The size limits every image the program takes must keep, whatever its
// format and whatever memory is free.

#include <cstdint>

// Largest image, in pixels, that the program accepts, whatever memory it
// has. A pixel takes 1 to 16 bytes by its mode ("L" 1, "RGB" 3, "RGBA;16"
// 8, "RGBA;F" 16) and its display bitmap 4 more, so 100 megapixels with a
// full history of 20 snapshots could ask for anything from 2 GB to 32 GB.
// What memory can hold is the memory budget's matter (MemoryBudget.h): an
// image is refused from its header when it would not fit, and the history
// gives up its oldest steps before an edit would not.
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 100'000'000;

// The longest side libvips can hold; a longer one would be cut silently.
inline constexpr std::int64_t MAX_IMAGE_SIDE = 10'000'000;

// Refuses a size beyond MAX_IMAGE_PIXELS or MAX_IMAGE_SIDE (or a
// nonsensical one) with a clear message, before any pixel memory is
// allocated.
void check_pixel_limit(std::int64_t width, std::int64_t height);
