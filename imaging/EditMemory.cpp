#include "imaging/EditMemory.h"

#include "imaging/ImageLimits.h"
#include "imaging/MemoryBudget.h"
#include "imaging/vips/VipsPixels.h"

#include <algorithm>
#include <initializer_list>

std::int64_t transform_working_bytes(const RasterImage& image, int width, int height) {
    return pixel_bytes(width, height, image.bytes_per_pixel()) + display_bitmap_bytes(width, height);
}

std::int64_t resample_working_bytes(const RasterImage& image, int width, int height) {
    // A size beyond the pixel limit is the resampler's to refuse, as such
    // and not as a lack of memory.
    if (std::int64_t(width) * height > MAX_IMAGE_PIXELS || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return 0;
    const vips::VImage& pixels = image.pixels().image;
    const std::int64_t bands = pixels.bands();
    const std::int64_t sample = image.bytes_per_pixel() / std::max<std::int64_t>(1, bands);
    const std::int64_t filtered_sample = !pixels.has_alpha() ? sample : sample == 1 ? 2 : std::max<std::int64_t>(4, sample);
    const std::int64_t filtered = bands * filtered_sample;  // bytes per pixel while filtering

    const std::int64_t source_width = image.width(), source_height = image.height();
    // Shrinking runs as a pipeline and allocates nothing of its own.
    const std::int64_t shrunk_width = std::min<std::int64_t>(source_width, width);
    const std::int64_t shrunk_height = std::min<std::int64_t>(source_height, height);
    const bool wider = width > shrunk_width, taller = height > shrunk_height;
    const std::int64_t target = std::int64_t(width) * height;

    std::int64_t peak = 0;
    const auto at_least = [&](std::initializer_list<std::int64_t> held) {
        std::int64_t sum = 0;
        for (const std::int64_t bytes : held) sum += bytes;
        peak = std::max(peak, sum);
    };
    // Each enlarging pass holds its input rendered into memory (the image
    // itself when nothing came before it) and its output.
    const bool rendered_input = pixels.has_alpha() || shrunk_width < source_width || shrunk_height < source_height;
    const std::int64_t input = rendered_input ? shrunk_width * shrunk_height * filtered : 0;
    std::int64_t last_output = 0;
    if (wider && taller) {
        const std::int64_t between = std::min(width * shrunk_height, shrunk_width * std::int64_t(height)) * filtered;
        at_least({input, between});
        at_least({between, target * filtered});
        last_output = target * filtered;
    } else if (wider || taller) {
        at_least({input, target * filtered});
        last_output = target * filtered;
    }
    const std::int64_t result = pixel_bytes(width, height, image.bytes_per_pixel());
    at_least({last_output, result});
    at_least({result, display_bitmap_bytes(width, height)});
    return peak;
}
