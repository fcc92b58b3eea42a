// Decoding and the display conversion, against the copy floor.

#include "BenchSupport.h"
#include "document/DisplayPixmap.h"
#include "imaging/ImageDecoder.h"

#include <cstring>
#include <memory>

namespace {

constexpr std::size_t rgb_bytes = std::size_t(bench::LARGE_WIDTH) * bench::LARGE_HEIGHT * 3;
constexpr std::size_t rgba_bytes = std::size_t(bench::LARGE_WIDTH) * bench::LARGE_HEIGHT * 4;

void BM_CopyFloor(benchmark::State& state) {
    bench::run_against_copy_floor(state, rgb_bytes, [] {
        std::unique_ptr<char[]> target(new char[rgb_bytes]);
        std::memset(target.get(), 1, rgb_bytes);
        benchmark::DoNotOptimize(target.get());
    });
}

void BM_Decode(benchmark::State& state, const char* extension) {
    const QString path = bench::large_file(QString::fromLatin1(extension));
    bench::run_against_copy_floor(state, rgb_bytes, [&] { benchmark::DoNotOptimize(decode_image(path).width()); });
}

void BM_DisplayPixmap(benchmark::State& state, const char* mode) {
    const RasterImage image = bench::large_picture(QString::fromLatin1(mode));
    const std::size_t bytes = image.mode() == QLatin1String("RGBA") ? rgba_bytes : rgb_bytes;
    bench::run_against_copy_floor(state, bytes, [&] { benchmark::DoNotOptimize(make_display_pixmap(image).width()); });
}

}  // namespace

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, jpeg, ".jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, png, ".png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DisplayPixmap, rgb, "RGB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DisplayPixmap, rgba, "RGBA")->Unit(benchmark::kMillisecond)->UseRealTime();
