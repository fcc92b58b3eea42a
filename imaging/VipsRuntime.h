#pragma once

#include <QString>
#include <cstdint>

// Largest image, in pixels, that the program accepts, whatever memory it
// has. A pixel takes 1 to 16 bytes by its mode ("L" 1, "RGB" 3, "RGBA;16"
// 8, "RGBA;F" 16) and its display bitmap 4 more, so 100 megapixels with a
// full history of 20 snapshots could ask for anything from 2 GB to 32 GB.
// What memory can hold is the memory budget's matter (MemoryBudget.h): an
// image is refused from its header when it would not fit, and the history
// gives up its oldest steps before an edit would not.
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 100'000'000;

// Starts libvips once per process: small operation cache, every loader
// that libvips marks untrusted (ImageMagick, JPEG 2000 and JPEG XL among
// them) blocked, and Qt's image reader limited to the same pixel budget.
// Safe to call any number of times.
void ensure_vips_started();

// Whether `loader_name` (as vips_foreign_find_load names it) is the JPEG
// 2000 or the JPEG XL loader: formats users bring, whose loaders libvips
// does not trust, decoded by the program in its helper process.
bool is_helper_loader(const char* loader_name);

// For the decode helper alone: lets those two loaders run in this process.
void allow_helper_loaders();

// The longest side libvips can hold; a longer one would be cut silently.
inline constexpr std::int64_t MAX_IMAGE_SIDE = 10'000'000;

// Refuses a size beyond MAX_IMAGE_PIXELS or MAX_IMAGE_SIDE (or a
// nonsensical one) with a clear message, before any pixel memory is
// allocated.
void check_pixel_limit(std::int64_t width, std::int64_t height);

// libvips 8.14 caches loads by file name without looking at the file again,
// so opening a file that was replaced since (by a save of ours or by another
// program) would give back the pixels it had before. Every load calls this
// first.
void forget_cached_loads();
