// GIF saving of a 24-megapixel photo-like picture beside Pillow's GIF save
// of the same picture (bench/pillow_gif.py, skipped with a message when
// Pillow is absent), both in every iteration so that they see the same load.
// Pillow maps the picture to a median-cut palette without dithering; ours
// dithers (libvips's cgif saver with libimagequant), with the effort the
// program's encoder chooses. A row with libvips's default options shows
// what that choice saves.
//
// Counters: ours_ms, pillow_ms and x_pillow (ours over Pillow's; below 1 is
// faster).

#include "BenchSupport.h"
#include "PillowTimer.h"
#include "imaging/ImageEncoder.h"
#include "imaging/vips/VipsPixels.h"

#include <QTemporaryDir>
#include <functional>
#include <vips/vips8>

namespace {

void run_beside_pillow(benchmark::State& state, const std::function<void(const RasterImage&, const QString&)>& save) {
    const RasterImage image = bench::large_picture(QStringLiteral("RGB"));
    const std::unique_ptr<PillowTimer> pillow = PillowTimer::start(QStringLiteral("pillow_gif.py"), image, QStringLiteral("RGB"));
    QTemporaryDir dir;
    const QString ours_path = dir.filePath(QStringLiteral("ours.gif"));
    const int cached = vips_cache_get_max();
    vips_cache_set_max(0);
    double ours = 0;
    double pillows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        save(image, ours_path);
        const double elapsed = bench::seconds_since(start);
        ours += elapsed;
        state.SetIterationTime(elapsed);
        if (pillow) {
            const std::optional<double> seconds = pillow->time(QStringLiteral("gif %1").arg(pillow->scratch_path(QStringLiteral("pillow.gif"))));
            if (!seconds) state.SkipWithError("Pillow stopped answering");
            pillows += seconds.value_or(0);
        }
    }
    vips_cache_set_max(cached);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n * 1000;
    if (pillow) {
        state.counters["pillow_ms"] = pillows / n * 1000;
        state.counters["x_pillow"] = ours / pillows;
    }
}

void BM_GifSaveBesidePillow(benchmark::State& state) {
    run_beside_pillow(state, [](const RasterImage& image, const QString& path) {
        encode_image_as(image, path, QStringLiteral("GIF"));
    });
}

void BM_GifSaveVipsDefaultsBesidePillow(benchmark::State& state) {
    run_beside_pillow(state, [](const RasterImage& image, const QString& path) {
        image.pixels().image.gifsave(path.toUtf8().constData());
    });
}

}  // namespace

BENCHMARK(BM_GifSaveBesidePillow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_GifSaveVipsDefaultsBesidePillow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
