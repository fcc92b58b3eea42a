#include "imaging/DisplayAlpha.h"

#include "imaging/DisplayConversion.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsPixels.h"

namespace {

bool keeps_alpha(const RasterImage& image) {
    const vips::VImage& pixels = image.pixels().image;
    const bool rgba = image.mode() == QLatin1String("RGBA") || image.mode() == QLatin1String("RGBA;16");
    return rgba && pixels.bands() == 4 &&
           (pixels.format() == VIPS_FORMAT_UCHAR || pixels.format() == VIPS_FORMAT_USHORT);
}

// Premultiplied 8-bit bands in the byte order of a Format_ARGB32_Premultiplied
// word (0xAARRGGBB native): B, G, R, A in memory on a little-endian machine.
vips::VImage premultiplied_argb32(const vips::VImage& rgba) {
    const double max_alpha = rgba.format() == VIPS_FORMAT_USHORT ? 65535 : 255;
    // Each colour times its alpha, then the whole brought to 0-255.
    vips::VImage scaled = rgba.premultiply(vips::VImage::option()->set("max_alpha", max_alpha));
    if (max_alpha != 255) scaled = scaled * (255.0 / max_alpha);
    const vips::VImage bytes = (scaled + 0.5).cast(VIPS_FORMAT_UCHAR);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return vips::VImage::bandjoin({bytes[2], bytes[1], bytes[0], bytes[3]});
#else
    return vips::VImage::bandjoin({bytes[3], bytes[0], bytes[1], bytes[2]});
#endif
}

}  // namespace

QImage to_display_with_alpha(const RasterImage& image) {
    if (!keeps_alpha(image)) return to_display_rgb32(image);
    return vips_call([&] {
        const vips::VImage argb = premultiplied_argb32(image.pixels().image);
        QImage bitmap(argb.width(), argb.height(), QImage::Format_ARGB32_Premultiplied);
        if (bitmap.isNull()) throw ImagingError(QStringLiteral("out of memory for the display bitmap"));
        if (bitmap.bytesPerLine() != argb.width() * 4) throw ImagingError(QStringLiteral("unexpected display row size"));
        vips::VImage target = vips::VImage::new_from_memory(bitmap.bits(), size_t(bitmap.sizeInBytes()), argb.width(),
                                                            argb.height(), 4, VIPS_FORMAT_UCHAR);
        if (vips_image_write(argb.get_image(), target.get_image()) != 0) throw vips::VError();
        return bitmap;
    });
}
