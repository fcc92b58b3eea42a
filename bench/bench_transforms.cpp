// Quarter turns and mirrors against the copy floor, and what 20 rotations
// with their snapshots keep resident.

#include "BenchSupport.h"
#include "imaging/Transforms.h"

#include <QFile>
#include <QList>
#include <malloc.h>

namespace {

// Three bytes per pixel of the large picture: what a packed RGB copy of it moves, and the unit
// images_worth counts in.
constexpr std::size_t rgb_bytes = std::size_t(bench::LARGE_WIDTH) * bench::LARGE_HEIGHT * 3;

void BM_Rotate(benchmark::State& state, int degrees) {
    // The picture is built once, before the measured calls, so each call turns the same unchanged
    // image.
    const RasterImage image = bench::large_picture(QStringLiteral("RGB"));
    bench::run_against_copy_floor(state, rgb_bytes,
                                  [&] { benchmark::DoNotOptimize(rotate_quarter_turns(image, degrees).width()); });
}

void BM_Flip(benchmark::State& state) {
    const RasterImage image = bench::large_picture(QStringLiteral("RGB"));
    bench::run_against_copy_floor(state, rgb_bytes, [&] { benchmark::DoNotOptimize(mirror(image, true).width()); });
}

double resident_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // VmRSS is given in kB, so dropping the six-character key, taking the first word and
        // dividing by 1024 gives MiB; "VmRSS:   204800 kB" gives 200.0. An unreadable file or a
        // missing line gives 0.
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Twenty rotations, each snapshotting the image before it as the history
// does: resident memory should stay near 21 images' worth, not 40.
void BM_HistoryOfTwentyRotations(benchmark::State& state) {
    for (auto _ : state) {
        // Hands freed heap back to the system first, so that leftover resident heap cannot absorb
        // the new allocations and understate the growth.
        malloc_trim(0);
        const double before = resident_mib();
        QList<RasterImage> history;
        RasterImage current = bench::large_picture(QStringLiteral("RGB"));
        for (int i = 0; i < 20; ++i) {
            history.append(current);
            current = rotate_quarter_turns(current, 90);
        }
        // The history is still alive here, so the growth covers the picture, every snapshot and
        // the last turn.
        const double grown = resident_mib() - before;
        state.counters["resident_MiB"] = grown;
        state.counters["images_worth"] = grown / (double(rgb_bytes) / (1024.0 * 1024.0));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Rotate, 90, 90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Rotate, 180, 180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Flip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryOfTwentyRotations)->Unit(benchmark::kMillisecond)->Iterations(1);
