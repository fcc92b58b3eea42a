/*
 * Decides which leading bands of an image carry colour and under which libvips interpretation,
 * then gives them as 8-bit sRGB and the following band as 8-bit alpha. colour_band_count splits
 * the bands; colour_bands retags the colour bands so colourspace reads them in the right range;
 * standard_rgb8 converts them; alpha_band8 and shown_alpha8 scale the band after them. The private
 * helpers pick interpretations from sample format and existing tag.
 */
#include "imaging/pixels/StandardRgb.h"

namespace {

bool sixteen_bit(VipsBandFormat format) { return format == VIPS_FORMAT_USHORT || format == VIPS_FORMAT_SHORT; }
bool floating(VipsBandFormat format) { return format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE; }

// The three-band colour spaces libvips converts to sRGB.
bool names_colour_space(VipsInterpretation interpretation) {
    switch (interpretation) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_scRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_CMC:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_YXY:
    case VIPS_INTERPRETATION_HSV: return true;
    default: return false;
    }
}

vips::VImage first_bands(const vips::VImage& image, int count) {
    // With the count already right the image is returned untouched.
    return image.bands() == count ? image : image.extract_band(0, vips::VImage::option()->set("n", count));
}

vips::VImage interpreted_as(const vips::VImage& image, VipsInterpretation interpretation) {
    return image.interpretation() == interpretation
               ? image
               : image.copy(vips::VImage::option()->set("interpretation", interpretation));
}

// An interpretation libvips's conversion reads in the range of the samples
// it describes: 16-bit samples run to 65535, so "sRGB" or "B_W" would clip
// them.
VipsInterpretation rgb_interpretation(const vips::VImage& rgb) {
    const VipsInterpretation own = rgb.interpretation();
    if (sixteen_bit(rgb.format())) {
        // A 16-bit image tagged LAB stays LAB, but one tagged sRGB becomes RGB16, since sRGB would
        // be read as 0-255.
        return names_colour_space(own) && own != VIPS_INTERPRETATION_sRGB ? own : VIPS_INTERPRETATION_RGB16;
    }
    // 8-bit and float images keep a named space except RGB16, whose 0-65535 range they lack.
    if (names_colour_space(own) && own != VIPS_INTERPRETATION_RGB16) return own;
    // Float with no named space is taken as linear light.
    return floating(rgb.format()) ? VIPS_INTERPRETATION_scRGB : VIPS_INTERPRETATION_sRGB;
}

VipsInterpretation grey_interpretation(const vips::VImage& grey) {
    // A 16-bit grey band becomes GREY16, so 65535 reads as white; any other format is read as B_W.
    return sixteen_bit(grey.format()) ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
}

}  // namespace

int colour_band_count(const vips::VImage& image) {
    // A CMYK tag on fewer than four bands falls through to the three- or one-band case.
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK && image.bands() >= 4) return 4;
    return image.bands() >= 3 ? 3 : 1;
}

vips::VImage colour_bands(const vips::VImage& image) {
    const int count = colour_band_count(image);
    const vips::VImage colour = first_bands(image, count);
    // Returned without retagging: a count of 4 occurs only for CMYK.
    if (count == 4) return colour;
    return interpreted_as(colour, count == 3 ? rgb_interpretation(colour) : grey_interpretation(colour));
}

vips::VImage standard_rgb8(const vips::VImage& image) {
    const vips::VImage colour = colour_bands(image);
    vips::VImage rgb;
    if (colour.interpretation() == VIPS_INTERPRETATION_CMYK) {
        // Uses the image's embedded profile when present, otherwise libvips's CMYK profile, and
        // asks for 8-bit output.
        rgb = colour.icc_transform("srgb", vips::VImage::option()
                                               ->set("embedded", true)
                                               ->set("input_profile", "cmyk")
                                               ->set("depth", 8));
    } else {
        // 32-bit integer and float grey have no standard range; libvips's
        // conversion treats them as 0-255, like the other 8-bit-range modes.
        rgb = colour.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    // A result of one band is copied into three.
    if (rgb.bands() == 1) rgb = vips::VImage::bandjoin({rgb, rgb, rgb});
    // With shift off, values are cast numerically and clipped to 0-255, not rescaled by bit depth.
    if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", false));
    return rgb;
}

std::optional<vips::VImage> alpha_band8(const vips::VImage& image) {
    const int count = colour_band_count(image);
    // Only exactly one extra band counts: RGB with two extra bands gives no alpha.
    if (image.bands() != count + 1) return std::nullopt;
    // Two bands are grey and alpha only when libvips reads them so.
    if (count == 1 && !image.has_alpha()) return std::nullopt;
    vips::VImage alpha = image.extract_band(count);
    const VipsBandFormat format = alpha.format();
    if (format == VIPS_FORMAT_UCHAR) return alpha;
    // Linear-light float alpha runs 0-1, so it is scaled by 255; other float alpha is taken as
    // already 0-255.
    const bool linear_light = count == 3 && rgb_interpretation(image) == VIPS_INTERPRETATION_scRGB;
    if (sixteen_bit(format)) alpha = alpha / 257.0;
    else if (floating(format) && linear_light) alpha = alpha * 255.0;
    // cast() clips what lies outside 0-255.
    return alpha.rint().cast(VIPS_FORMAT_UCHAR);
}

std::optional<vips::VImage> shown_alpha8(const vips::VImage& image) {
    // Grey layouts give no alpha here, even when alpha_band8 would find one.
    if (colour_band_count(image) == 1) return std::nullopt;
    return alpha_band8(image);
}
