/*
 * Checks a proposed image size against the program's pixel and side limits, and throws
 * ImagingError with a message for the user on the first limit it breaks.
 */
#include "imaging/ImageLimits.h"

#include "imaging/ImagingError.h"

#include <QString>

void check_pixel_limit(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        throw ImagingError(QStringLiteral("image has an invalid size (%1 x %2)").arg(width).arg(height));
    }
    // The pixel count is checked before the side length, so a size that breaks both, such as
    // 20'000'000 × 10, is reported as breaking the megapixel limit.
    if (width * height > MAX_IMAGE_PIXELS) {
        throw ImagingError(QStringLiteral("image is too large: %1 x %2 pixels exceeds the limit of %3 megapixels")
                               .arg(width)
                               .arg(height)
                               .arg(MAX_IMAGE_PIXELS / 1'000'000));
    }
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        throw ImagingError(QStringLiteral("image is too large: %1 x %2 pixels exceeds the longest side of %3 pixels")
                               .arg(width)
                               .arg(height)
                               .arg(MAX_IMAGE_SIDE));
    }
}
