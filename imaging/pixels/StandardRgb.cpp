#include "imaging/pixels/StandardRgb.h"

namespace {

vips::VImage drop_alpha(const vips::VImage& image) {
    return image.has_alpha() ? image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1)) : image;
}

}  // namespace

vips::VImage standard_rgb8(const vips::VImage& image) {
    vips::VImage rgb;
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK) {
        rgb = image.icc_transform("srgb", vips::VImage::option()
                                              ->set("embedded", true)
                                              ->set("input_profile", "cmyk")
                                              ->set("depth", 8));
    } else {
        // 32-bit integer and float grey have no standard range; libvips's
        // conversion treats them as 0-255, like the other 8-bit-range modes.
        rgb = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    rgb = drop_alpha(rgb);
    if (rgb.bands() == 1) rgb = vips::VImage::bandjoin({rgb, rgb, rgb});
    if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", false));
    return rgb;
}
