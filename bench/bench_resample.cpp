// Lanczos resampling beside libvips's own resize of the same image to the
// same size, both on one thread (the program runs its edits on the GUI
// thread) and with libvips's operation cache off, so every iteration does
// the whole work. libvips's resize is the yardstick, not an equal: it
// enlarges with a bicubic interpolator and never weights colour by alpha.

#include "BenchSupport.h"
#include "imaging/Resample.h"
#include "imaging/VipsPixels.h"

#include <vips/vips8>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LanczosBesideVipsResize(benchmark::State& state, const char* mode, int width, int height) {
    const RasterImage image = bench::large_picture(QString::fromLatin1(mode));
    const int threads = vips_concurrency_get();
    const int cached = vips_cache_get_max();
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const double scale = double(width) / image.width();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const RasterImage resampled = resample_lanczos(image, width, height);
        const double elapsed = seconds_since(start);
        ours += elapsed;
        state.SetIterationTime(elapsed);
        benchmark::DoNotOptimize(resampled.width());

        start = std::chrono::steady_clock::now();
        const vips::VImage resized = image.pixels().image.resize(scale).copy_memory();
        theirs += seconds_since(start);
        if (resized.width() != width || resized.height() != height) state.SkipWithError("sizes differ");
    }
    vips_concurrency_set(threads);
    vips_cache_set_max(cached);
    const double n = double(state.iterations());
    state.counters["lanczos_ms"] = ours / n * 1000;
    state.counters["vips_resize_ms"] = theirs / n * 1000;
    state.counters["x_vips_resize"] = ours / theirs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_LanczosBesideVipsResize, rgb_shrink_3000x2000, "RGB", 3000, 2000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_LanczosBesideVipsResize, rgb_enlarge_9000x6000, "RGB", 9000, 6000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_LanczosBesideVipsResize, rgba_shrink_3000x2000, "RGBA", 3000, 2000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
