#include "imaging/FrameEdits.h"

#include "imaging/EditMemory.h"
#include "imaging/ImagingError.h"
#include "imaging/Resample.h"
#include "imaging/WorkControl.h"

#include <algorithm>
#include <cmath>

RasterImage edit_every_frame(const RasterImage& image, const std::function<RasterImage(const RasterImage&)>& edit) {
    if (image.frame_count() == 1) return edit(image);
    QList<RasterImage> edited;
    edited.reserve(image.frame_count());
    for (int index = 0; index < image.frame_count(); ++index) {
        if (index > 0) stop_if_cancelled();
        edited.append(edit(image.frame(index)));
    }
    // Every frame carries the value's metadata, so the first edited one
    // carries what the edit made of it.
    return RasterImage::with_frames(edited, image.frame_delays_ms(), image.loop_count());
}

std::int64_t every_frame_bytes(const RasterImage& image, const std::function<std::int64_t(const RasterImage&)>& bytes) {
    std::int64_t total = 0;
    for (int index = 0; index < image.frame_count(); ++index) total += bytes(image.frame(index));
    return total;
}

QSize resized_frame_size(QSize frame, QSize first, QSize target) {
    if (frame == first) return target;
    const auto scaled = [](int side, int from, int to) {
        return std::max(1, int(std::lround(double(side) * to / from)));
    };
    return {scaled(frame.width(), first.width(), target.width()),
            scaled(frame.height(), first.height(), target.height())};
}

QRect crop_on_frame(const QRect& rect, QSize frame, int frame_number) {
    const QRect on_frame = rect.intersected(QRect(QPoint(0, 0), frame));
    if (on_frame.isEmpty()) {
        throw ImagingError(QStringLiteral("the crop lies outside frame %1 (%2×%3)")
                               .arg(frame_number)
                               .arg(frame.width())
                               .arg(frame.height()));
    }
    return on_frame;
}

namespace {

QSize size_of(const RasterImage& image) { return {image.width(), image.height()}; }

}  // namespace

RasterImage resample_every_frame(const RasterImage& image, QSize target) {
    const QSize first = size_of(image);
    return edit_every_frame(image, [&](const RasterImage& frame) {
        const QSize size = resized_frame_size(size_of(frame), first, target);
        return resample_lanczos(frame, size.width(), size.height());
    });
}

std::int64_t resample_every_frame_bytes(const RasterImage& image, QSize target) {
    const QSize first = size_of(image);
    return every_frame_bytes(image, [&](const RasterImage& frame) {
        const QSize size = resized_frame_size(size_of(frame), first, target);
        return resample_working_bytes(frame, size.width(), size.height());
    });
}
