// Peak resident memory of the work the edit commands do on a 24-megapixel
// picture, in multiples of the picture's own bytes: twenty rotations with
// their snapshots and display bitmaps, and one 150 % resize. For the
// resize, also how the memory budget's estimate of its working space
// compares with what it really took.

#include "BenchSupport.h"
#include "imaging/EditMemory.h"
#include "imaging/ImageDecoder.h"
#include "imaging/Resample.h"
#include "imaging/Transforms.h"
#include "imaging/vips/VipsRuntime.h"
#include "view/DisplayPixmap.h"

#include <QFile>
#include <QList>
#include <QPixmap>
#include <QTemporaryDir>
#include <malloc.h>
#include <vips/vips8>

namespace {

std::int64_t status_bytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Resets the kernel's high-water mark of resident memory to what is
// resident now, and gives that figure.
std::int64_t reset_peak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return status_bytes("VmRSS:");
}

std::int64_t peak_since(std::int64_t baseline) { return status_bytes("VmHWM:") - baseline; }

// The benchmark's picture in "RGB" or, as 16-bit samples, "RGBA;16".
RasterImage picture(const QString& mode) {
    if (mode == QLatin1String("RGB")) return bench::large_picture(mode);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.tif"));
    if (!QFile::exists(path)) {
        ensure_vips_started();
        const vips::VImage eight = vips::VImage::new_from_file(
            QFile::encodeName(bench::large_file(QStringLiteral(".png"))).constData());
        const vips::VImage xy = vips::VImage::xyz(eight.width(), eight.height());
        const vips::VImage deep = (eight.bandjoin(xy[0] * (255.0 / eight.width())) * 257)
                                      .cast(VIPS_FORMAT_USHORT)
                                      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
        deep.write_to_file(QFile::encodeName(path).constData());
    }
    return decode_image(path);
}

void report(benchmark::State& state, std::int64_t peak, const RasterImage& image) {
    state.counters["peak_MiB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["peak_x_image"] = double(peak) / double(image.pixel_bytes());
}

// What rotate_image does twenty times: the snapshot, the turn, the new
// display bitmap in place of the old one.
void BM_PeakOfTwentyRotations(benchmark::State& state, const QString& mode) {
    for (auto _ : state) {
        std::int64_t peak = 0;
        RasterImage image = picture(mode);
        {
            QPixmap bitmap = make_display_pixmap(image);
            const std::int64_t baseline = reset_peak();
            QList<RasterImage> history;
            for (int turn = 0; turn < 20; ++turn) {
                history.append(image);
                image = rotate_quarter_turns(image, 90);
                bitmap = make_display_pixmap(image);
            }
            peak = peak_since(baseline);
        }
        report(state, peak, image);
    }
}

// What resize_image does at 150 %: the resample, then its display bitmap.
void BM_PeakOfResize150(benchmark::State& state, const QString& mode) {
    for (auto _ : state) {
        const RasterImage image = picture(mode);
        const int width = image.width() * 3 / 2, height = image.height() * 3 / 2;
        std::int64_t peak = 0;
        {
            const std::int64_t baseline = reset_peak();
            const RasterImage resized = resample_lanczos(image, width, height);
            const QPixmap bitmap = make_display_pixmap(resized);
            peak = peak_since(baseline);
        }
        report(state, peak, image);
        state.counters["estimate_x_peak"] = double(resample_working_bytes(image, width, height)) / double(peak);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_PeakOfTwentyRotations, rgb, QStringLiteral("RGB"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakOfTwentyRotations, rgba16, QStringLiteral("RGBA;16"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakOfResize150, rgb, QStringLiteral("RGB"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakOfResize150, rgba16, QStringLiteral("RGBA;16"))->Unit(benchmark::kMillisecond)->Iterations(1);
