// Opening a 24-megapixel photo: decoding beside libvips's own best plain
// decode of the same file, the display bitmap beside libvips's export of the
// same pixels, and the whole way to the screen beside decoding alone.

#include "BenchSupport.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "view/DisplayPixmap.h"
#include "view/ViewFit.h"

#include <QFile>
#include <QPixmap>
#include <cstring>
#include <memory>
#include <vips/vips8>

namespace {

constexpr std::size_t rgb_bytes = std::size_t(bench::LARGE_WIDTH) * bench::LARGE_HEIGHT * 3;

// A scroll area of a window filling a 1280 × 1024 screen.
const QSize VIEW_AREA(1260, 900);

void BM_CopyFloor(benchmark::State& state) {
    bench::run_against_copy_floor(state, rgb_bytes, [] {
        std::unique_ptr<char[]> target(new char[rgb_bytes]);
        std::memset(target.get(), 1, rgb_bytes);
        benchmark::DoNotOptimize(target.get());
    });
}

// libvips at its fastest for a file read once into memory: sequential
// access, its default worker threads, nothing cached.
void vips_plain_decode(const QString& path) {
    forget_cached_loads();
    const vips::VImage memory =
        vips::VImage::new_from_file(QFile::encodeName(path).constData(),
                                    vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL))
            .copy_memory();
    benchmark::DoNotOptimize(memory.width());
}

void BM_DecodeBesideVips(benchmark::State& state, const char* extension) {
    const QString path = bench::large_file(QString::fromLatin1(extension));
    bench::run_beside(
        state, "vips_decode", [&] { benchmark::DoNotOptimize(decode_image(path).width()); },
        [&] { vips_plain_decode(path); });
}

// The same pixels as packed 8-bit RGB in memory, "RGBA" flattened over
// white first: what libvips itself does for the display bitmap's content.
void vips_export(const RasterImage& image) {
    vips::VImage pixels = image.pixels().image;
    if (pixels.bands() == 4) {
        pixels = pixels.flatten(vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}))
                     .cast(VIPS_FORMAT_UCHAR);
    }
    size_t size = 0;
    void* data = pixels.write_to_memory(&size);
    benchmark::DoNotOptimize(data);
    g_free(data);
}

void BM_DisplayPixmapBesideExport(benchmark::State& state, const char* mode) {
    const RasterImage image = bench::large_picture(QString::fromLatin1(mode));
    bench::run_beside(
        state, "vips_export", [&] { benchmark::DoNotOptimize(make_display_pixmap(image).width()); },
        [&] { vips_export(image); });
}

// What Open does between the file dialog and the screen: decode, build the
// display bitmap, scale it into the view.
void BM_OpenToDisplayBesideDecode(benchmark::State& state, const char* extension) {
    const QString path = bench::large_file(QString::fromLatin1(extension));
    bench::run_beside(
        state, "decode",
        [&] {
            const QPixmap pixmap = make_display_pixmap(decode_image(path));
            const QSize shown = view_fit_size(pixmap.size(), VIEW_AREA, false);
            benchmark::DoNotOptimize(pixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).width());
        },
        [&] { benchmark::DoNotOptimize(decode_image(path).width()); });
}

}  // namespace

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeBesideVips, jpeg, ".jpg")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_DecodeBesideVips, png, ".png")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_DisplayPixmapBesideExport, rgb, "RGB")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_DisplayPixmapBesideExport, rgba, "RGBA")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_OpenToDisplayBesideDecode, jpeg, ".jpg")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_OpenToDisplayBesideDecode, png, ".png")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
