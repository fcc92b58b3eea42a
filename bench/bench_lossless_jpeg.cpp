// Saving a 24-megapixel JPEG photo after a quarter turn, as Save does it:
// the lossless path (TurboJPEG moves the file's coefficients, the result is
// decoded back at an eighth of its size before it replaces anything) beside
// decoding's opposite, the quality-95 encode of the turned pixels. Both go
// through the atomic write. "x_q95" is the lossless save's wall-clock time
// over the encode's; "cpu_x_q95" the same for the processor time of all
// threads, which a machine shared with other work distorts less.

#include "BenchSupport.h"
#include "ProcessFigures.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageEncoder.h"
#include "imaging/LosslessJpegWriter.h"
#include "imaging/Transforms.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_SaveTurnedJpeg(benchmark::State& state) {
    static const RasterImage turned = rotate_quarter_turns(decode_image(bench::large_file(QStringLiteral(".jpg"))), 90);
    QTemporaryDir dir;
    const QString lossless = dir.filePath(QStringLiteral("lossless.jpg"));
    const QString encoded = dir.filePath(QStringLiteral("encoded.jpg"));
    bool every_save_lossless = true;
    double lossless_cpu = 0, encode_cpu = 0;
    bench::run_beside(
        state, "q95",
        [&] {
            const double start = bench::process_cpu_seconds();
            every_save_lossless = save_jpeg_losslessly(turned, lossless, turned.dpi()) && every_save_lossless;
            lossless_cpu += bench::process_cpu_seconds() - start;
        },
        [&] {
            const double start = bench::process_cpu_seconds();
            encode_image(turned, encoded, EncodeOptions{turned.dpi(), 95});
            encode_cpu += bench::process_cpu_seconds() - start;
        });
    state.counters["cpu_x_q95"] = lossless_cpu / encode_cpu;
    if (!every_save_lossless) state.SkipWithError("the lossless path was not taken");
    state.counters["lossless_MB"] = double(QFileInfo(lossless).size()) / (1024 * 1024);
    state.counters["q95_MB"] = double(QFileInfo(encoded).size()) / (1024 * 1024);
}

}  // namespace

BENCHMARK(BM_SaveTurnedJpeg)->Unit(benchmark::kMillisecond)->UseManualTime();
