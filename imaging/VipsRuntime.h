#pragma once

#include <QString>
#include <cstdint>

// Largest image, in pixels, that the program accepts. The history keeps up
// to 20 snapshots besides the current image and its display bitmap, so the
// worst case is about 22 images in memory: at 100 megapixels and 4 bytes a
// pixel that is under 9 GiB, which leaves a 24 GiB machine usable.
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
