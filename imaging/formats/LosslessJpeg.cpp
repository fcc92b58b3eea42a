/*
 * Builds a LosslessJpeg from the file's header alone, then derives values for each turn, mirror or
 * crop; all of them share one JpegOriginal and differ only in orientation and crop rectangle.
 */
#include "imaging/formats/LosslessJpeg.h"

#include <turbojpeg.h>

std::optional<LosslessJpeg> LosslessJpeg::from_file(QByteArray bytes, QSize decoded_size, int applied_orientation) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return std::nullopt;
    int width = 0, height = 0, subsampling = -1, colorspace = 0;
    const int failed = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                                           &colorspace);
    tjDestroy(handle);
    // The subsampling indexes tjMCUWidth and tjMCUHeight below, so any value outside 0 to
    // TJ_NUMSAMP - 1 is refused first.
    if (failed != 0 || subsampling < 0 || subsampling >= TJ_NUMSAMP) return std::nullopt;
    const QSize stored(width, height);
    const Orientation orientation = Orientation::from_exif(applied_orientation);
    // The stored size, turned as the decoder turned it, must match the decoded size, or the pixels
    // shown do not come from this header.
    if (orientation.applied_to(stored) != decoded_size) return std::nullopt;
    auto original = std::make_shared<const JpegOriginal>(
        JpegOriginal{std::move(bytes), stored, QSize(tjMCUWidth[subsampling], tjMCUHeight[subsampling])});
    return LosslessJpeg(std::move(original), orientation, QRect(QPoint(0, 0), decoded_size));
}

LosslessJpeg LosslessJpeg::turned(const Orientation& edit) const {
    // The crop moves with the edit into the newly turned picture's pixels, mapped within the size
    // before the edit.
    return LosslessJpeg(original_, orientation_.then(edit), edit.map_rect(crop_, turned_size()));
}

LosslessJpeg LosslessJpeg::cropped(const QRect& rect) const {
    // `rect` is relative to the current crop; a rect at (10, 20) inside a crop at (64, 32) becomes
    // (74, 52).
    return LosslessJpeg(original_, orientation_, rect.translated(crop_.topLeft()));
}

bool LosslessJpeg::crop_on_grid() const {
    const QSize grid = turned_mcu();
    // Only left and top are tested: with a 16 × 16 grid, x 32 passes and x 40 fails.
    return crop_.x() % grid.width() == 0 && crop_.y() % grid.height() == 0;
}
