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
#include "imaging/Resample.h"
#include "imaging/vips/VipsPixels.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <vips/vips8>

#ifndef QUORVANE_BENCH_DIR
#error "QUORVANE_BENCH_DIR names the folder of pillow_lanczos.py"
#endif

namespace {

// The Python helper that times Pillow, holding the picture of one mode.
class PillowTimer {
public:
    // Null, after saying why, when Python or Pillow is missing.
    static std::unique_ptr<PillowTimer> start(const RasterImage& image, const QString& mode) {
        auto timer = std::unique_ptr<PillowTimer>(new PillowTimer);
        // Debian's own interpreter, where python3-pil installs, before any other.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        timer->process_.start(python, {QStringLiteral(QUORVANE_BENCH_DIR "/pillow_lanczos.py")});
        const QString greeting = timer->answer();
        if (greeting != QLatin1String("ready")) {
            std::fprintf(stderr, "Pillow is not available (%s): its timings are skipped; install python3-pil\n",
                         greeting.isEmpty() ? "python3 did not start" : qPrintable(greeting));
            return nullptr;
        }
        const QString raw = timer->dir_.filePath(QStringLiteral("picture.raw"));
        size_t size = 0;
        void* bytes = image.pixels().image.write_to_memory(&size);
        QFile file(raw);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(static_cast<const char*>(bytes), qint64(size)) == qint64(size);
        g_free(bytes);
        file.close();
        if (!written) return nullptr;
        timer->send(QStringLiteral("load %1 %2 %3 %4").arg(mode).arg(image.width()).arg(image.height()).arg(raw));
        if (timer->answer() != QLatin1String("loaded")) return nullptr;
        return timer;
    }

    ~PillowTimer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(1000);
    }

    // Seconds Pillow took to resize its picture, or nothing if it failed.
    std::optional<double> resize(int width, int height) {
        send(QStringLiteral("resize %1 %2").arg(width).arg(height));
        bool ok = false;
        const double seconds = answer().toDouble(&ok);
        if (!ok) return std::nullopt;
        return seconds;
    }

private:
    PillowTimer() = default;

    void send(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(-1);
    }

    QString answer() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(600'000)) return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QTemporaryDir dir_;
};

void BM_LanczosBesideVipsAndPillow(benchmark::State& state, const char* mode, int width, int height) {
    const RasterImage image = bench::large_picture(QString::fromLatin1(mode));
    const std::unique_ptr<PillowTimer> pillow = PillowTimer::start(image, QString::fromLatin1(mode));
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
            const std::optional<double> seconds = pillow->resize(width, height);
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
