/*
 * Estimates the memory an image needs and refuses work that would not fit, with a message that
 * names both amounts. memory_to_open doubles what the pixels and their display bitmap hold.
 * require_memory compares a need against the available memory less MEMORY_RESERVE, and
 * check_memory_to_open joins the two using the memory free now.
 */
#include "imaging/MemoryBudget.h"

#include "imaging/AvailableMemory.h"
#include "imaging/ImagingError.h"

#include <algorithm>

std::int64_t pixel_bytes(std::int64_t width, std::int64_t height, std::int64_t bytes_per_pixel) {
    return width * height * bytes_per_pixel;
}

std::int64_t display_bitmap_bytes(std::int64_t width, std::int64_t height) {
    return pixel_bytes(width, height, DISPLAY_BYTES_PER_PIXEL);
}

std::int64_t memory_to_open(std::int64_t width, std::int64_t height, std::int64_t bytes_per_pixel) {
    const std::int64_t held = pixel_bytes(width, height, bytes_per_pixel) + display_bitmap_bytes(width, height);
    return 2 * held;
}

QString memory_amount(std::int64_t bytes) {
    constexpr double KB = 1e3, MB = 1e6, GB = 1e9;
    const double value = double(std::max<std::int64_t>(0, bytes));
    // Gigabytes with one decimal from a tenth of one, so that two figures
    // side by side ("needs 1.6 GB, 0.9 GB available") compare at a glance.
    if (value >= GB / 10) return QStringLiteral("%1 GB").arg(value / GB, 0, 'f', 1);
    if (value >= MB) return QStringLiteral("%1 MB").arg(qRound64(value / MB));
    // Amounts under 1 MB are shown in KB, never below 1 KB, so zero or a negative amount reads "1
    // KB".
    return QStringLiteral("%1 KB").arg(qRound64(std::max(1.0, value / KB)));
}

// Clamped at zero: available memory below the reserve gives a usable amount of 0 rather than a
// negative one.
std::int64_t usable_memory(std::int64_t available) { return std::max<std::int64_t>(0, available - MEMORY_RESERVE); }

QString not_enough_memory(const QString& action, std::int64_t needed, std::int64_t usable) {
    return QStringLiteral("not enough memory to %1: needs %2, %3 available")
        .arg(action, memory_amount(needed), memory_amount(usable));
}

void require_memory(std::int64_t needed, std::int64_t available, const QString& action) {
    const std::int64_t usable = usable_memory(available);
    if (needed > usable) throw ImagingError(not_enough_memory(action, needed, usable));
}

void check_memory_to_open(std::int64_t width, std::int64_t height, std::int64_t bytes_per_pixel, const QString& mode) {
    require_memory(memory_to_open(width, height, bytes_per_pixel), available_memory_now(),
                   QStringLiteral("open this %1×%2 %3 image").arg(width).arg(height).arg(mode));
}
