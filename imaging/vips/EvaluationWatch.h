#pragma once

// Private to imaging/: libvips evaluation that reports to the work on this
// thread (WorkControl.h), through libvips's own progress signal: its
// percentage becomes the work's progress, and a cancel kills the
// evaluation, which then fails and returns soon. The GIF and WebP savers
// quantise and compress after the last pixel has been evaluated, inside
// libimagequant and libwebp, which nothing stops: a cancel then takes
// effect as they return, before anything is written.

#include <vips/vips8>

class WorkControl;

class EvaluationWatch {
public:
    // Watches a private copy of `image`: the image itself may be shared or
    // cached and must not carry a kill into later work. Without work on
    // this thread nothing is watched and image() is `image` as it is.
    explicit EvaluationWatch(const vips::VImage& image);
    ~EvaluationWatch();
    EvaluationWatch(const EvaluationWatch&) = delete;
    EvaluationWatch& operator=(const EvaluationWatch&) = delete;

    // What to evaluate (save, copy to memory ...) in place of `image`.
    const vips::VImage& image() const { return image_; }

private:
    vips::VImage image_;
    WorkControl* control_ = nullptr;
    gulong handler_ = 0;
};
