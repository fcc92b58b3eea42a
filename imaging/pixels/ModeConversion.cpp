/*
 * Turns a RasterImage into four 8-bit sRGB bands and, for flatten_over_white, composites that over
 * white. rgba8 takes colour by mode: RGB and RGBA keep their first three bands, L and LA copy grey
 * into three, any other mode goes through standard_rgb8. Alpha comes from the last band via
 * alpha8, or is a constant 255. Both public functions run the libvips work inside vips_call.
 */
#include "imaging/ModeConversion.h"

#include "imaging/pixels/StandardRgb.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

namespace {

// The alpha channel as 8 bits: 16-bit alpha runs to 65535, every other
// layout libvips gives us keeps it in 0-255.
vips::VImage alpha8(const vips::VImage& pixels) {
    vips::VImage alpha = pixels.extract_band(pixels.bands() - 1);
    if (alpha.format() == VIPS_FORMAT_UCHAR) return alpha;
    // 65535 / 257 = 255, so full 16-bit alpha stays full.
    if (alpha.format() == VIPS_FORMAT_USHORT || alpha.format() == VIPS_FORMAT_SHORT) alpha = alpha / 257.0;
    // cast() clips what lies outside 0-255.
    return alpha.rint().cast(VIPS_FORMAT_UCHAR);
}

vips::VImage colour8(const vips::VImage& pixels, const QString& mode) {
    if (mode == QLatin1String("RGB") || mode == QLatin1String("RGBA")) {
        // No conversion: the first three bands are taken as they are.
        return pixels.extract_band(0, vips::VImage::option()->set("n", 3));
    }
    if (mode == QLatin1String("L") || mode == QLatin1String("LA")) {
        const vips::VImage grey = pixels.extract_band(0);
        return vips::VImage::bandjoin({grey, grey, grey});
    }
    return standard_rgb8(pixels);
}

// Four 8-bit sRGB bands.
vips::VImage rgba8(const RasterImage& image) {
    const vips::VImage& pixels = image.pixels().image;
    const vips::VImage colour = colour8(pixels, image.mode());
    const vips::VImage rgba =
        pixels.has_alpha() ? vips::VImage::bandjoin({colour, alpha8(pixels)}) : colour.bandjoin_const({255});
    // Tagged sRGB so later libvips steps read the bands as sRGB colour.
    return rgba.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

RasterImage flatten_over_white(const RasterImage& image) {
    return adopt_pixels(vips_call([&] {
        // flatten blends each pixel with white by its alpha and drops the alpha band; rint and
        // cast bring the samples back to whole 8-bit values.
        return rgba8(image)
            .flatten(vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}))
            .rint()
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    }));
}

RasterImage convert_to_rgba(const RasterImage& image) {
    return adopt_pixels_like(vips_call([&] { return rgba8(image); }), image);
}
