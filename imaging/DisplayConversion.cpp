#include "imaging/DisplayConversion.h"

#include "imaging/VipsCall.h"
#include "imaging/VipsImageFactory.h"
#include "imaging/VipsPixels.h"

namespace {

vips::VImage drop_alpha(const vips::VImage& image) {
    return image.has_alpha() ? image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1)) : image;
}

vips::VImage standard_rgb(const vips::VImage& image) {
    vips::VImage rgb;
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK) {
        rgb = image.icc_transform("srgb", vips::VImage::option()
                                              ->set("embedded", true)
                                              ->set("input_profile", "cmyk")
                                              ->set("depth", 8));
    } else {
        vips::VImage source = image;
        // 32-bit integer and float grey have no standard range; libvips's
        // conversion treats them as 0-255, like the other 8-bit-range modes.
        rgb = source.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    rgb = drop_alpha(rgb);
    if (rgb.bands() == 1) rgb = vips::VImage::bandjoin({rgb, rgb, rgb});
    if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", false));
    return rgb;
}

// Three 8-bit bands, ready to export.
vips::VImage display_bands(const RasterImage& image) {
    const vips::VImage& pixels = image.pixels().image;
    const QString& mode = image.mode();
    if (mode == QLatin1String("RGBA")) {
        return pixels.flatten(vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}))
            .cast(VIPS_FORMAT_UCHAR);
    }
    if (mode == QLatin1String("RGB")) return pixels;
    if (mode == QLatin1String("L")) return vips::VImage::bandjoin({pixels, pixels, pixels});
    if (mode == QLatin1String("LA")) {
        const vips::VImage grey = pixels.extract_band(0);
        return vips::VImage::bandjoin({grey, grey, grey});
    }
    return standard_rgb(pixels);
}

}  // namespace

QImage to_display_rgb(const RasterImage& image) {
    return vips_call([&] {
        const vips::VImage rgb = display_bands(image);
        size_t size = 0;
        void* data = rgb.write_to_memory(&size);
        const int width = rgb.width();
        const int height = rgb.height();
        if (size != size_t(width) * height * 3) {
            g_free(data);
            throw ImagingError(QStringLiteral("unexpected display buffer size"));
        }
        // The QImage takes over libvips's buffer: no second copy.
        return QImage(static_cast<uchar*>(data), width, height, width * 3, QImage::Format_RGB888, g_free, data);
    });
}
