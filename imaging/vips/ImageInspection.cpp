/*
 * Reads the ICC profile, the EXIF block and every pixel sample out of a RasterImage without
 * changing it, and wraps each libvips call in vips_call so that failures surface as ImagingError.
 */
#include "imaging/vips/ImageInspection.h"

#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsPixels.h"

namespace {

QByteArray blob_field(const RasterImage& image, const char* field) {
    const vips::VImage& pixels = image.pixels().image;
    if (!pixels.get_typeof(field)) return {};
    return vips_call([&] {
        size_t size = 0;
        const void* data = pixels.get_blob(field, &size);
        return QByteArray(static_cast<const char*>(data), qsizetype(size));
    });
}

}  // namespace

QByteArray embedded_icc_profile(const RasterImage& image) { return blob_field(image, VIPS_META_ICC_NAME); }

QByteArray embedded_exif(const RasterImage& image) { return blob_field(image, VIPS_META_EXIF_NAME); }

std::vector<double> pixel_samples(const RasterImage& image) {
    return vips_call([&] {
        const vips::VImage samples = image.pixels().image.cast(VIPS_FORMAT_DOUBLE);
        size_t size = 0;
        void* data = samples.write_to_memory(&size);
        const double* first = static_cast<const double*>(data);
        // After the cast each sample is a double, so a 2×1 RGBA image gives 64 bytes and 8 values;
        // g_free then releases the buffer libvips allocated.
        std::vector<double> values(first, first + size / sizeof(double));
        g_free(data);
        return values;
    });
}
