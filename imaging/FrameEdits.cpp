#include "imaging/FrameEdits.h"

#include "imaging/EditMemory.h"
#include "imaging/ImagingError.h"
#include "imaging/Resample.h"
#include "imaging/WorkControl.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

// How many frames are edited at once. A frame is small work for libvips's
// own threads, whose start and finish would otherwise add up over hundreds
// of frames; a few frames side by side keep the cores busy.
int frames_at_once() { return std::clamp(int(std::thread::hardware_concurrency()), 1, 8); }

}  // namespace

RasterImage edit_every_frame(const RasterImage& image, const std::function<RasterImage(const RasterImage&)>& edit) {
    const int count = image.frame_count();
    if (count == 1) return edit(image);
    // The edits report to the work this one is part of, and stop with it.
    WorkControl* const control = current_work();
    std::vector<std::optional<RasterImage>> edited(static_cast<size_t>(count));
    for (int start = 0; start < count; start += frames_at_once()) {
        stop_if_cancelled();
        // Declared after `edited`: a failed frame's exception leaves only
        // once every frame started beside it is done with `edited`.
        std::vector<std::future<void>> running;
        for (int index = start; index < std::min(count, start + frames_at_once()); ++index) {
            running.push_back(std::async(std::launch::async, [&, index] {
                std::optional<WorkScope> scope;
                if (control) scope.emplace(*control);
                edited[size_t(index)] = edit(image.frame(index));
            }));
        }
        for (std::future<void>& frame : running) frame.get();
    }
    QList<RasterImage> frames;
    frames.reserve(count);
    for (std::optional<RasterImage>& frame : edited) frames.append(std::move(*frame));
    // Every frame carries the value's metadata, so the first edited one
    // carries what the edit made of it.
    return RasterImage::with_frames(frames, image.frame_delays_ms(), image.loop_count());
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
