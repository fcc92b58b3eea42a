/*
 * Converts between QImage and RasterImage by copying pixel rows. Going in, the QImage is converted
 * to one of four packed layouts, copied into libvips with a matching interpretation and rendered
 * by adopt_pixels. Going out, the mode picks the QImage format, and libvips's packed rows are
 * copied into the QImage scan lines.
 */
#include "imaging/vips/QtImageBridge.h"

#include "imaging/ImageLimits.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"

#include <cstring>
#include <vector>

namespace {

// QImage rows are padded to 4 bytes; libvips wants them packed.
vips::VImage packed_copy(const QImage& image, int bands, VipsBandFormat format, int bytes_per_pixel) {
    // For example, width 3 in RGB888 gives 9 pixel bytes per row while the scan line holds 12, so
    // rows are copied one at a time.
    const int row_bytes = image.width() * bytes_per_pixel;
    std::vector<unsigned char> packed(size_t(row_bytes) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(packed.data() + size_t(y) * row_bytes, image.constScanLine(y), row_bytes);
    }
    return vips_call([&] {
        // This libvips call copies the buffer, so `packed` may be freed once the lambda returns; a
        // null result becomes ImagingError through vips_call.
        VipsImage* raw = vips_image_new_from_memory_copy(packed.data(), packed.size(), image.width(),
                                                         image.height(), bands, format);
        if (!raw) throw vips::VError();
        return vips::VImage(raw);
    });
}

}  // namespace

RasterImage raster_from_qimage(const QImage& image) {
    ensure_vips_started();
    if (image.isNull()) throw ImagingError(QStringLiteral("empty image"));
    check_pixel_limit(image.width(), image.height());
    vips::VImage pixels;
    // Grayscale16 is tested first because it is the only format kept at 16 bits; alpha is tested
    // before grey, so a grey image with alpha becomes RGBA.
    if (image.format() == QImage::Format_Grayscale16) {
        pixels = packed_copy(image, 1, VIPS_FORMAT_USHORT, 2)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    } else if (image.hasAlphaChannel()) {
        pixels = packed_copy(image.convertToFormat(QImage::Format_RGBA8888), 4, VIPS_FORMAT_UCHAR, 4)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    } else if (image.isGrayscale()) {
        pixels = packed_copy(image.convertToFormat(QImage::Format_Grayscale8), 1, VIPS_FORMAT_UCHAR, 1)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    } else {
        pixels = packed_copy(image.convertToFormat(QImage::Format_RGB888), 3, VIPS_FORMAT_UCHAR, 3)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    }
    return adopt_pixels(pixels);
}

QImage qimage_from_raster(const RasterImage& image, const QString& purpose) {
    const QString& mode = image.mode();
    vips::VImage pixels = image.pixels().image;
    QImage::Format format;
    if (mode == QLatin1String("L")) {
        format = QImage::Format_Grayscale8;
    } else if (mode == QLatin1String("RGB")) {
        format = QImage::Format_RGB888;
    } else if (mode == QLatin1String("RGBA")) {
        format = QImage::Format_RGBA8888;
    } else if (mode == QLatin1String("LA")) {
        format = QImage::Format_RGBA8888;
        // No QImage format holds grey plus alpha, so the grey band is repeated three times before
        // the alpha band.
        pixels = vips_call([&] {
            vips::VImage grey = pixels.extract_band(0);
            return vips::VImage::bandjoin({grey, grey, grey, pixels.extract_band(1)});
        });
    } else {
        throw ImagingError(QStringLiteral("cannot write mode %1 as %2").arg(mode, purpose));
    }
    QImage result(pixels.width(), pixels.height(), format);
    if (result.isNull()) throw ImagingError(QStringLiteral("out of memory"));
    const int bands = pixels.bands();
    size_t size = 0;
    void* data = vips_call([&] { return pixels.write_to_memory(&size); });
    // Each of these 8-bit modes has one byte per band, so a packed libvips row is width times
    // bands bytes.
    const int row_bytes = pixels.width() * bands;
    for (int y = 0; y < result.height(); ++y) {
        std::memcpy(result.scanLine(y), static_cast<const unsigned char*>(data) + size_t(y) * row_bytes, row_bytes);
    }
    g_free(data);
    return result;
}
