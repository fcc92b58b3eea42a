#include "imaging/EditMemory.h"

#include "imaging/ImageLimits.h"
#include "imaging/MemoryBudget.h"
#include "imaging/pixels/LanczosResampler.h"
#include "imaging/vips/VipsPixels.h"

#include <algorithm>

std::int64_t transform_working_bytes(const RasterImage& image, int width, int height) {
    return pixel_bytes(width, height, image.bytes_per_pixel()) + display_bitmap_bytes(width, height);
}

std::int64_t resample_working_bytes(const RasterImage& image, int width, int height) {
    // A size beyond the pixel limit is the resampler's to refuse, as such
    // and not as a lack of memory.
    if (std::int64_t(width) * height > MAX_IMAGE_PIXELS || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return 0;
    const vips::VImage& pixels = image.pixels().image;
    // Whether an alpha band weights the colours is only known once it has
    // been looked at; count it as weighting, the dearer case.
    const std::int64_t working = lanczos_working_bytes(image.width(), image.height(), pixels.bands(), pixels.format(),
                                                       width, height, pixels.has_alpha());
    // The resampler writes its result in the image's own format; the
    // bitmap is made once the resampler's own memory is gone.
    const std::int64_t result = pixel_bytes(width, height, image.bytes_per_pixel());
    return result + std::max(working, display_bitmap_bytes(width, height));
}
