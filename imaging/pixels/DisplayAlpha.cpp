/*
 * Builds a premultiplied ARGB32 QImage for pictures whose alpha is shown. The colour comes from
 * display_rgb8() and the alpha from shown_alpha8(). The two are premultiplied and put in the byte
 * order of a native 0xAARRGGBB word, and libvips then writes them straight into the QImage's own
 * buffer. A picture without shown alpha goes to to_display_rgb32() instead.
 */
#include "imaging/DisplayAlpha.h"

#include "imaging/DisplayConversion.h"
#include "imaging/pixels/ColourTransform.h"
#include "imaging/pixels/StandardRgb.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsPixels.h"

namespace {

// Premultiplied 8-bit bands in the byte order of a Format_ARGB32_Premultiplied
// word (0xAARRGGBB native): B, G, R, A in memory on a little-endian machine.
vips::VImage premultiplied_argb32(const vips::VImage& rgb, const vips::VImage& alpha) {
    const vips::VImage rgba = vips::VImage::bandjoin({rgb, alpha});
    // Premultiplying with max_alpha 255 scales each colour by alpha/255, and adding 0.5 rounds
    // before the cast truncates. For example, R 200 at A 128 gives 100.39, plus 0.5 is 100.89,
    // which becomes 100.
    const vips::VImage bytes =
        (rgba.premultiply(vips::VImage::option()->set("max_alpha", 255.0)) + 0.5).cast(VIPS_FORMAT_UCHAR);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return vips::VImage::bandjoin({bytes[2], bytes[1], bytes[0], bytes[3]});
#else
    // On a big-endian machine the same word lies in memory as A, R, G, B.
    return vips::VImage::bandjoin({bytes[3], bytes[0], bytes[1], bytes[2]});
#endif
}

}  // namespace

QImage to_display_with_alpha(const RasterImage& image, const DisplayColour& colour) {
    const vips::VImage& pixels = image.pixels().image;
    // Nothing comes back when the picture has no alpha to show.
    const std::optional<vips::VImage> alpha = vips_call([&] { return shown_alpha8(pixels); });
    if (!alpha) return to_display_rgb32(image, colour);
    return vips_call([&] {
        const vips::VImage argb = premultiplied_argb32(display_rgb8(pixels, colour), *alpha);
        QImage bitmap(argb.width(), argb.height(), QImage::Format_ARGB32_Premultiplied);
        if (bitmap.isNull()) throw ImagingError(QStringLiteral("out of memory for the display bitmap"));
        // libvips writes packed rows, so any padding at the end of the QImage's rows would shift
        // every row after the first.
        if (bitmap.bytesPerLine() != argb.width() * 4) throw ImagingError(QStringLiteral("unexpected display row size"));
        // This image wraps the bitmap's memory without copying it, so vips_image_write renders the
        // pixels directly into the QImage.
        vips::VImage target = vips::VImage::new_from_memory(bitmap.bits(), size_t(bitmap.sizeInBytes()), argb.width(),
                                                            argb.height(), 4, VIPS_FORMAT_UCHAR);
        if (vips_image_write(argb.get_image(), target.get_image()) != 0) throw vips::VError();
        return bitmap;
    });
}
