/*
 * Turns a RasterImage into a packed 8-bit RGB QImage. display_bands first reduces each pixel mode
 * to three 8-bit bands, and to_display_rgb then exports those bands from libvips. The QImage takes
 * ownership of libvips's buffer and releases it with g_free.
 */
#include "imaging/DisplayConversion.h"

#include "imaging/StandardRgb.h"
#include "imaging/VipsCall.h"
#include "imaging/VipsImageFactory.h"
#include "imaging/VipsPixels.h"

namespace {

// Three 8-bit bands, ready to export.
vips::VImage display_bands(const RasterImage& image) {
    const vips::VImage& pixels = image.pixels().image;
    const QString& mode = image.mode();
    // RGBA is flattened over white and cast to 8-bit, so the three bands that come out are ready
    // to export.
    if (mode == QLatin1String("RGBA")) {
        return pixels.flatten(vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}))
            .cast(VIPS_FORMAT_UCHAR);
    }
    if (mode == QLatin1String("RGB")) return pixels;
    // Grey is repeated into three equal bands.
    if (mode == QLatin1String("L")) return vips::VImage::bandjoin({pixels, pixels, pixels});
    if (mode == QLatin1String("LA")) {
        // The alpha band of LA is dropped, so the grey is shown alone and is not composited.
        const vips::VImage grey = pixels.extract_band(0);
        return vips::VImage::bandjoin({grey, grey, grey});
    }
    // Every other mode goes through standard_rgb8.
    return standard_rgb8(pixels);
}

}  // namespace

QImage to_display_rgb(const RasterImage& image) {
    return vips_call([&] {
        const vips::VImage rgb = display_bands(image);
        size_t size = 0;
        void* data = rgb.write_to_memory(&size);
        const int width = rgb.width();
        const int height = rgb.height();
        // The QImage below assumes a stride of width × 3. A buffer of any other size is freed
        // here, since no QImage owns it yet, and is never wrapped.
        if (size != size_t(width) * height * 3) {
            g_free(data);
            throw ImagingError(QStringLiteral("unexpected display buffer size"));
        }
        // The QImage takes over libvips's buffer: no second copy.
        return QImage(static_cast<uchar*>(data), width, height, width * 3, QImage::Format_RGB888, g_free, data);
    });
}
