// Lanczos resampling beside libvips's own resize of the same picture to the
// same size and beside Pillow's LANCZOS resize (through
// bench/pillow_lanczos.py, skipped with a message when Pillow is absent),
// all three in every iteration so that they see the same load on a shared
// machine. libvips runs at its default concurrency, as ours uses every
// core, and with its operation cache off, so every iteration does the
// whole work. libvips's resize is a yardstick, not an equal: it pre-shrinks
// with a box filter, enlarges with a bicubic interpolator and never weights
// colour by alpha. Pillow filters RGBA premultiplied, as we do.
//
// Counters: ours_ms, vips_resize_ms, pillow_ms and the ratios
// x_vips_resize and x_pillow (ours over theirs; below 1 is faster).

#include "BenchSupport.h"
#include "PillowTimer.h"
#include "imaging/Resample.h"
#include "imaging/vips/VipsPixels.h"

#include <memory>
#include <optional>
#include <vips/vips8>

namespace {

void BM_LanczosBesideVipsAndPillow(benchmark::State& state, const char* mode, int width, int height) {
    const RasterImage image = bench::large_picture(QString::fromLatin1(mode));
    const std::unique_ptr<PillowTimer> pillow = PillowTimer::start(QStringLiteral("pillow_lanczos.py"), image, QString::fromLatin1(mode));
    const int cached = vips_cache_get_max();
    vips_cache_set_max(0);
    const double scale = double(width) / image.width();
    double ours = 0;
    double vips_resize = 0;
    double pillows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const RasterImage resampled = resample_lanczos(image, width, height);
        const double elapsed = bench::seconds_since(start);
        ours += elapsed;
        state.SetIterationTime(elapsed);
        benchmark::DoNotOptimize(resampled.width());

        start = std::chrono::steady_clock::now();
        const vips::VImage resized = image.pixels().image.resize(scale).copy_memory();
        vips_resize += bench::seconds_since(start);
        if (resized.width() != width || resized.height() != height) state.SkipWithError("sizes differ");

        if (pillow) {
            const std::optional<double> seconds = pillow->time(QStringLiteral("resize %1 %2").arg(width).arg(height));
            if (!seconds) state.SkipWithError("Pillow stopped answering");
            pillows += seconds.value_or(0);
        }
    }
    vips_cache_set_max(cached);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n * 1000;
    state.counters["vips_resize_ms"] = vips_resize / n * 1000;
    state.counters["x_vips_resize"] = ours / vips_resize;
    if (pillow) {
        state.counters["pillow_ms"] = pillows / n * 1000;
        state.counters["x_pillow"] = ours / pillows;
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_LanczosBesideVipsAndPillow, rgb_shrink_3000x2000, "RGB", 3000, 2000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_LanczosBesideVipsAndPillow, rgba_shrink_3000x2000, "RGBA", 3000, 2000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_LanczosBesideVipsAndPillow, rgb_enlarge_9000x6000, "RGB", 9000, 6000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_LanczosBesideVipsAndPillow, rgba_enlarge_9000x6000, "RGBA", 9000, 6000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
