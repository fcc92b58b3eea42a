#pragma once

// Private to imaging/: one worker for a decode that must be reproducible.

#include <vips/vips8>

// libvips runs on one worker thread while this lives. With several, how far
// a damaged file is read before its first error stops the others, and even
// whether that error is noticed, depends on thread timing, so the same file
// could open on one try and fail on the next. Healthy files decode on all
// workers; one that fails anywhere is decoded again under this.
class SingleWorker {
public:
    SingleWorker() : saved_(vips_concurrency_get()) { vips_concurrency_set(1); }
    ~SingleWorker() { vips_concurrency_set(saved_); }
    SingleWorker(const SingleWorker&) = delete;
    SingleWorker& operator=(const SingleWorker&) = delete;

private:
    int saved_;
};
