#include "imaging/Resample.h"

#include "imaging/ImagingError.h"
#include "imaging/LanczosEnlarge.h"
#include "imaging/VipsCall.h"
#include "imaging/VipsImageFactory.h"
#include "imaging/VipsPixels.h"
#include "imaging/VipsRuntime.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <vips/vector.h>

namespace {

// libvips's reduce holds its whole mask in a fixed table, which lasts up to
// a shrink of about 333; a larger shrink is made in Lanczos steps of at most
// this factor, the last one landing on the size asked for.
constexpr double MAX_REDUCE_FACTOR = 300.0;

vips::VOption* lanczos3() {
    // No gap: the full filter over the whole shrink, never a box pre-shrink.
    return vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", 0.0);
}

// libvips's vectorised vertical reduce for 8-bit samples keeps only six
// fractional bits in its weights and misses the filter by two or three
// levels on busy detail; its scalar loop (twelve bits) stays within one.
// The choice is made when the operation is built, so the vector path is
// off just for that.
vips::VImage precise_reducev(const vips::VImage& image, double factor) {
    const gboolean vector = vips_vector_isenabled();
    vips_vector_set_enabled(FALSE);
    try {
        vips::VImage reduced = image.reducev(factor, lanczos3());
        vips_vector_set_enabled(vector);
        return reduced;
    } catch (...) {
        vips_vector_set_enabled(vector);
        throw;
    }
}

vips::VImage reduce_axis(vips::VImage image, bool vertical, int target) {
    const auto size = [&] { return vertical ? image.height() : image.width(); };
    while (size() > target) {
        const int step = std::max(target, int(std::ceil(size() / MAX_REDUCE_FACTOR)));
        const double factor = double(size()) / step;
        image = vertical ? precise_reducev(image, factor) : image.reduceh(factor, lanczos3());
        if (step == target) break;
    }
    return image;
}

// Shrinks first, so the enlarger (whose cost grows with its input) sees as
// few pixels as possible; vertically first, as libvips's own resize does,
// its vertical reduce having the faster inner loop. When both axes grow,
// the pass that leaves the smaller intermediate image goes first.
vips::VImage resample_axes(vips::VImage image, int width, int height) {
    image = reduce_axis(image, true, height);
    image = reduce_axis(image, false, width);
    const bool wider = width > image.width();
    const bool taller = height > image.height();
    if (wider && taller && double(image.width()) * height < double(width) * image.height()) {
        image = lanczos_enlarge_height(image, height);
    }
    if (wider) image = lanczos_enlarge_width(image, width);
    if (height > image.height()) image = lanczos_enlarge_height(image, height);
    return image;
}

// libvips sizes a reduce's output by rounding the source size over the
// factor; should that ever miss by a pixel, trim the excess or repeat the
// edge rather than resample again.
vips::VImage exactly(vips::VImage image, int width, int height) {
    if (image.width() > width || image.height() > height) {
        image = image.extract_area(0, 0, std::min(width, image.width()), std::min(height, image.height()));
    }
    if (image.width() < width || image.height() < height) {
        image = image.embed(0, 0, width, height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return image;
}

// What full alpha is in the premultiplied form. 8-bit samples stay integers
// (colour × alpha fits 16 bits exactly, and alpha is scaled to match); every
// other format works in floating point with alpha as it is (16-bit colour ×
// alpha would overflow the 32-bit integers libvips's reduce works in).
double premultiplied_alpha_scale(VipsBandFormat format) { return format == VIPS_FORMAT_UCHAR ? 255.0 : 1.0; }

// Colour bands times alpha, and alpha times the scale, so that dividing the
// filtered colour by the filtered alpha and multiplying by the scale gives
// colour back.
vips::VImage premultiplied(vips::VImage image) {
    const double scale = premultiplied_alpha_scale(image.format());
    if (scale == 1.0 && image.format() != VIPS_FORMAT_DOUBLE) image = image.cast(VIPS_FORMAT_FLOAT);
    const int colours = image.bands() - 1;
    const vips::VImage alpha = image[colours];
    std::vector<vips::VImage> factors(size_t(colours), alpha);
    factors.push_back(alpha.new_from_image(std::vector<double>{scale}));
    return image.multiply(vips::VImage::bandjoin(factors));
}

// The inverse of premultiplied(), back in `like`'s sample format. Where the
// filtered alpha is 0 libvips's divide gives 0: a transparent pixel is black.
vips::VImage unpremultiplied(const vips::VImage& image, const vips::VImage& like) {
    const double scale = premultiplied_alpha_scale(like.format());
    const int colours = image.bands() - 1;
    const vips::VImage alpha = image[colours];
    const vips::VImage colour = image.extract_band(0, vips::VImage::option()->set("n", colours)) * scale / alpha;
    return colour.bandjoin(alpha / scale);
}

vips::VImage in_format_of(vips::VImage image, const vips::VImage& like) {
    if (image.format() != like.format()) {
        if (!vips_band_format_isfloat(like.format())) image = image.rint();
        // cast clips to the range of the format.
        image = image.cast(like.format());
    }
    if (image.interpretation() == like.interpretation()) return image;
    return image.copy(vips::VImage::option()->set("interpretation", like.interpretation()));
}

// Alpha that is full everywhere weights nothing: such an image (an opaque
// PNG saved with alpha) is filtered as it is, which gives the same result.
bool fully_opaque(const vips::VImage& image) {
    const VipsBandFormat format = image.format();
    const double full = format == VIPS_FORMAT_UCHAR ? 255.0 : format == VIPS_FORMAT_USHORT ? 65535.0 : 0.0;
    return full > 0 && image[image.bands() - 1].min() >= full;
}

}  // namespace

RasterImage resample_lanczos(const RasterImage& image, int width, int height) {
    if (width < 1 || height < 1) {
        throw ImagingError(
            QStringLiteral("cannot resize to %1 x %2 pixels: width and height must be at least 1").arg(width).arg(height));
    }
    check_pixel_limit(width, height);
    const vips::VImage& source = image.pixels().image;
    const vips::VImage result = vips_call([&] {
        if (!source.has_alpha() || fully_opaque(source)) {
            return in_format_of(exactly(resample_axes(source, width, height), width, height), source);
        }
        const vips::VImage filtered = resample_axes(premultiplied(source), width, height);
        return in_format_of(unpremultiplied(exactly(filtered, width, height), source), source);
    });
    return adopt_pixels_like(result, image);
}
