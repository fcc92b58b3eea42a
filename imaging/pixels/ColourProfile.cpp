/*
 * Checks and converts a RasterImage's embedded colour profile, each inside vips_call, by sorting
 * the profile with the embedded_profile_of() classification.
 */
#include "imaging/ColourProfile.h"

#include "imaging/ShotMetadata.h"
#include "imaging/pixels/ColourTransform.h"
#include "imaging/pixels/StandardRgb.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

bool has_unusable_colour_profile(const RasterImage& image) {
    // A missing profile, or one lcms2 is not given samples for, does not count as unusable.
    return vips_call([&] { return embedded_profile_of(image.pixels().image) == EmbeddedProfile::unusable; });
}

bool has_non_srgb_profile(const RasterImage& image) {
    return vips_call([&] {
        const vips::VImage& pixels = image.pixels().image;
        return embedded_profile_of(pixels) == EmbeddedProfile::usable && !embedded_profile_is_srgb(pixels);
    });
}

RasterImage converted_to_srgb(const RasterImage& image) {
    return vips_call([&] {
        const vips::VImage& pixels = image.pixels().image;
        // The image is returned unchanged unless its profile is usable.
        if (embedded_profile_of(pixels) != EmbeddedProfile::usable) return image;
        vips::VImage rgb = embedded_to_srgb8(pixels);
        // Any alpha is appended, as 8 bits, after the three converted colour bands.
        if (const std::optional<vips::VImage> alpha = alpha_band8(pixels)) rgb = vips::VImage::bandjoin({rgb, *alpha});
        rgb = rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        RasterImage converted = adopt_pixels_like(rgb, image);
        // The pixels are now sRGB, so the entry for the old profile is dropped.
        converted.metadata().remove(shot::COLOR_PROFILE);
        return converted;
    });
}
