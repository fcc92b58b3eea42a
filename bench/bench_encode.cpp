// Encoding a 24-megapixel photo-like "RGB" image the way Save does it: to a
// file in a temporary folder, through the atomic write, with quality 95 for
// JPEG and WebP (what Save As passes) and the other formats at the
// encoder's settings.

#include "BenchSupport.h"

#include "imaging/ImageEncoder.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

void BM_Encode(benchmark::State& state, const char* extension, std::optional<int> quality) {
    static const RasterImage picture = bench::large_picture(QStringLiteral("RGB"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo") + QLatin1String(extension));
    const EncodeOptions options{std::nullopt, quality};
    for (auto _ : state) encode_image(picture, path, options);
    state.SetBytesProcessed(int64_t(state.iterations()) * bench::LARGE_WIDTH * bench::LARGE_HEIGHT * 3);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}

}  // namespace

// libvips encodes on worker threads, so wall-clock time is what a user waits.
BENCHMARK_CAPTURE(BM_Encode, JPEG_Q95, ".jpg", 95)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, PNG, ".png", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, WEBP_Q95, ".webp", 95)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, GIF, ".gif", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, BMP, ".bmp", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, TIFF, ".tif", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, ICO, ".ico", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, ICNS, ".icns", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime();
