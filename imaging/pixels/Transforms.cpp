/*
 * Turns, mirrors and crops a RasterImage's pixels through libvips, building each result with
 * adopt_pixels_like from the source image. When the source carries a lossless JPEG, the result
 * carries it too, turned by the matching Orientation or cropped by the same rectangle, so the
 * pixels and the JPEG stay in step. Angles and crop boxes are checked before any libvips work
 * runs.
 */
#include "imaging/Transforms.h"

#include "imaging/ImagingError.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

namespace {

// The new pixels keep the way back to the JPEG file they came from, with
// this edit composed in.
RasterImage turned_like(const vips::VImage& pixels, const RasterImage& image, const Orientation& edit) {
    RasterImage result = adopt_pixels_like(pixels, image);
    // Only images that carry a lossless JPEG get one on the result.
    if (const auto& jpeg = image.lossless_jpeg()) result.set_lossless_jpeg(jpeg->turned(edit));
    return result;
}

}  // namespace

RasterImage rotate_quarter_turns(const RasterImage& image, int degrees) {
    VipsAngle angle;
    switch (degrees) {
    case 90: angle = VIPS_ANGLE_D90; break;
    // libvips counts angles clockwise, so -90 is its 270.
    case -90: angle = VIPS_ANGLE_D270; break;
    case 180: angle = VIPS_ANGLE_D180; break;
    // The same three angles Orientation::quarter_turn accepts, so the pixels and the JPEG's edit
    // always agree.
    default: throw ImagingError(QStringLiteral("cannot rotate by %1 degrees").arg(degrees));
    }
    return turned_like(vips_call([&] { return image.pixels().image.rot(angle); }), image,
                       Orientation::quarter_turn(degrees));
}

RasterImage mirror(const RasterImage& image, bool horizontal) {
    // Horizontal flips left-right, matching Orientation::mirror(true).
    const VipsDirection direction = horizontal ? VIPS_DIRECTION_HORIZONTAL : VIPS_DIRECTION_VERTICAL;
    return turned_like(vips_call([&] { return image.pixels().image.flip(direction); }), image,
                       Orientation::mirror(horizontal));
}

RasterImage crop_box(const RasterImage& image, int left, int top, int right, int bottom) {
    // Right and bottom are exclusive: (0, 0, width, height) is the whole image, and a box with
    // right == left or bottom == top is refused.
    if (left < 0 || top < 0 || right > image.width() || bottom > image.height() || right <= left || bottom <= top) {
        throw ImagingError(QStringLiteral("crop box (%1, %2, %3, %4) lies outside the %5x%6 image")
                               .arg(left).arg(top).arg(right).arg(bottom).arg(image.width()).arg(image.height()));
    }
    RasterImage result = adopt_pixels_like(
        vips_call([&] { return image.pixels().image.extract_area(left, top, right - left, bottom - top); }), image);
    if (const auto& jpeg = image.lossless_jpeg()) {
        // Cropped by the same rectangle the pixels were cut to.
        result.set_lossless_jpeg(jpeg->cropped(QRect(left, top, right - left, bottom - top)));
    }
    return result;
}
