// Preparing a 24-megapixel picture for Convert Format: flattening "RGBA"
// over white for JPEG and BMP, and turning "RGB" into "RGBA" for ICNS,
// against the copy floor of the image they make.

#include "BenchSupport.h"
#include "imaging/ModeConversion.h"

namespace {

constexpr std::size_t pixels = std::size_t(bench::LARGE_WIDTH) * bench::LARGE_HEIGHT;

void BM_FlattenOverWhite(benchmark::State& state) {
    const RasterImage image = bench::large_picture(QStringLiteral("RGBA"));
    bench::run_against_copy_floor(state, pixels * 3,
                                  [&] { benchmark::DoNotOptimize(flatten_over_white(image).width()); });
}

void BM_ConvertToRgba(benchmark::State& state) {
    const RasterImage image = bench::large_picture(QStringLiteral("RGB"));
    bench::run_against_copy_floor(state, pixels * 4,
                                  [&] { benchmark::DoNotOptimize(convert_to_rgba(image).width()); });
}

}  // namespace

BENCHMARK(BM_FlattenOverWhite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
