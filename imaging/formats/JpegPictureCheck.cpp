#include "imaging/formats/JpegPictureCheck.h"

#include <memory>

namespace {

// The scale of the comparison; pictures narrower or lower than one block
// are compared whole.
constexpr int SHRINK = 8;

// How far the two reductions of the same picture may part. Each block's
// mean is its DC coefficient up to rounding, and the luma of a colour
// picture does not depend on how its chroma was subsampled; only samples
// clipped to 0 or 255 in the full decode move further (up to 5 levels in a
// coarsely quantised photo). A picture put the wrong way moves whole
// regions: tens of levels on photos, 8 on average even for fine noise.
constexpr double LARGEST_DIFFERENCE = 10;
constexpr double MEAN_DIFFERENCE = 1.5;

using Blob = std::unique_ptr<VipsArea, void (*)(VipsArea*)>;

vips::VImage load(const Blob& blob, int shrink) {
    return vips::VImage::jpegload_buffer(reinterpret_cast<VipsBlob*>(blob.get()),
                                         vips::VImage::option()
                                             ->set("shrink", shrink)
                                             ->set("autorotate", true)
                                             ->set("fail_on", VIPS_FAIL_ON_WARNING));
}

// What is compared: the luma of a colour picture, every band of the others.
vips::VImage compared(const vips::VImage& picture) {
    const vips::VImage samples = picture.cast(VIPS_FORMAT_FLOAT);
    if (picture.bands() != 3) return samples;
    return samples.recomb(vips::VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114));
}

}  // namespace

bool jpeg_shows(const QByteArray& jpeg, const vips::VImage& shown) {
    try {
        // The blob owns a copy: libvips's operation cache may keep it after
        // `jpeg` is gone.
        const Blob blob(VIPS_AREA(vips_blob_copy(jpeg.constData(), size_t(jpeg.size()))), vips_area_unref);
        const vips::VImage header = load(blob, 1);
        if (header.width() != shown.width() || header.height() != shown.height() ||
            header.bands() != shown.bands()) {
            return false;
        }
        const int shrink = shown.width() >= SHRINK && shown.height() >= SHRINK ? SHRINK : 1;
        // Only whole blocks: a partial edge block's DC also averages pixels
        // beyond the picture's edge, which nobody sees.
        const int width = shown.width() / shrink, height = shown.height() / shrink;
        const vips::VImage decoded = load(blob, shrink).extract_area(0, 0, width, height).copy_memory();
        vips::VImage reduced = shown.extract_area(0, 0, width * shrink, height * shrink);
        if (shrink > 1) reduced = reduced.shrink(shrink, shrink);
        const vips::VImage difference = (compared(decoded) - compared(reduced)).abs().copy_memory();
        return difference.max() <= LARGEST_DIFFERENCE && difference.avg() <= MEAN_DIFFERENCE;
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
}
