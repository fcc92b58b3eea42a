#include "imaging/Resample.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/pixels/LanczosResampler.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

namespace {

// Alpha that is full everywhere weights nothing: such an image (an opaque
// PNG saved with alpha) is filtered as it is, which gives the same result.
bool fully_opaque(const vips::VImage& image) {
    const VipsBandFormat format = image.format();
    const double full = format == VIPS_FORMAT_UCHAR ? 255.0 : format == VIPS_FORMAT_USHORT ? 65535.0 : 0.0;
    return full > 0 && image[image.bands() - 1].min() >= full;
}

}  // namespace

RasterImage resample_lanczos(const RasterImage& image, int width, int height) {
    if (width < 1 || height < 1) {
        throw ImagingError(
            QStringLiteral("cannot resize to %1 x %2 pixels: width and height must be at least 1").arg(width).arg(height));
    }
    check_pixel_limit(width, height);
    const vips::VImage& source = image.pixels().image;
    const vips::VImage result = vips_call([&] {
        const bool weight_by_alpha = source.has_alpha() && !fully_opaque(source);
        return lanczos_resample(source, width, height, weight_by_alpha);
    });
    return adopt_pixels_like(result, image);
}
