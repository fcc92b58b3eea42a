#pragma once

#include "imaging/RasterImage.h"

#include <QString>
#include <cstdint>

// The memory the program's pictures take, and its refusals of what would
// not fit. The figures are the pixel buffers the program allocates itself;
// everything else (libvips's tile buffers and worker threads, Qt, the
// heap's own slack) is covered by MEMORY_RESERVE, which is always kept free.

inline constexpr std::int64_t MEMORY_RESERVE = std::int64_t(96) * 1024 * 1024;

// The display bitmap is 32-bit whatever the image's mode.
inline constexpr int DISPLAY_BYTES_PER_PIXEL = 4;

std::int64_t pixel_bytes(std::int64_t width, std::int64_t height, std::int64_t bytes_per_pixel);
std::int64_t display_bitmap_bytes(std::int64_t width, std::int64_t height);

// What an image of `bytes_per_pixel` needs to be opened and edited: its
// pixels, its display bitmap, and the working space of one edit, a quarter
// turn (a second image of the same size and its new bitmap).
std::int64_t memory_to_open(std::int64_t width, std::int64_t height, std::int64_t bytes_per_pixel);

// "1.9 GB", "0.9 GB", "85 MB", "12 KB": decimal units, as file managers show sizes.
QString memory_amount(std::int64_t bytes);

// The room `available` leaves once MEMORY_RESERVE is kept back.
std::int64_t usable_memory(std::int64_t available);

// "not enough memory to {action}: needs X, Y available".
QString not_enough_memory(const QString& action, std::int64_t needed, std::int64_t usable);

// Throws ImagingError with not_enough_memory() when `needed` is more than
// usable_memory(`available`).
void require_memory(std::int64_t needed, std::int64_t available, const QString& action);

// Refuses, from its header and before any pixel is allocated, an image of
// `width` × `height` in `mode` at `bytes_per_pixel` that memory_to_open()
// says will not fit in the memory available now.
void check_memory_to_open(std::int64_t width, std::int64_t height, std::int64_t bytes_per_pixel, const QString& mode);
