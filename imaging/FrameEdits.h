#pragma once

#include "imaging/RasterImage.h"

#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>

// An edit of a file of several frames applies to each of them: one value
// comes back holding every edited frame, with the delays and loop count it
// had. A picture of one frame is simply edited.

// `edit` applied to each frame, a few frames at once on threads of their
// own (so `edit` must be safe to call side by side), each reporting to the
// work on the calling thread; a cancelled edit stops there. The result
// carries the first edited frame's format and metadata.
RasterImage edit_every_frame(const RasterImage& image, const std::function<RasterImage(const RasterImage&)>& edit);

// What `bytes` says an edit of each frame costs, added up: every frame's
// result is held at once.
std::int64_t every_frame_bytes(const RasterImage& image, const std::function<std::int64_t(const RasterImage&)>& bytes);

// The size a frame of `frame` pixels is resized to when the first frame,
// of `first` pixels, goes to `target`: the same size for a frame as large as
// the first, the same scale on each axis for a page of another size (never
// below one pixel).
QSize resized_frame_size(QSize frame, QSize first, QSize target);

// `rect` (chosen on the first frame) on a frame of `frame` pixels: the part
// of it that lies on that frame. Throws an ImagingError naming the frame
// when none of it does.
QRect crop_on_frame(const QRect& rect, QSize frame, int frame_number);

// Every frame resampled (Resample.h) to the size resized_frame_size gives
// it when the first goes to `target`, and the memory that takes.
RasterImage resample_every_frame(const RasterImage& image, QSize target);
std::int64_t resample_every_frame_bytes(const RasterImage& image, QSize target);
