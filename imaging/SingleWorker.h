#pragma once

// Private to imaging/: the worker-thread rule of every decode.

#include <vips/vips8>

// Decoding runs on one libvips worker thread. With several, whether the
// error a damaged file raises in one tile stops the decode depends on
// thread timing, and the same file would open on one try and fail on the
// next. The loaders decode sequentially anyway.
class SingleWorker {
public:
    SingleWorker() : saved_(vips_concurrency_get()) { vips_concurrency_set(1); }
    ~SingleWorker() { vips_concurrency_set(saved_); }
    SingleWorker(const SingleWorker&) = delete;
    SingleWorker& operator=(const SingleWorker&) = delete;

private:
    int saved_;
};
