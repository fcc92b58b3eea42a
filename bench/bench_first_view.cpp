// The first view of a cold 24-megapixel JPEG: its first paint (the reduced
// decode) beside the full picture shown; and the memory the window holds
// after stepping through a folder of twenty such photos, beside what it
// should hold: the current picture and two preloaded neighbours.

#include "BenchSupport.h"
#include "ProcessFigures.h"
#include "app/Quorvane.h"
#include "document/NeighbourPreloads.h"
#include "imaging/MemoryBudget.h"
#include "imaging/vips/VipsRuntime.h"
#include "view/ImageView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <malloc.h>

namespace {

bool full_picture_in(const Quorvane& window) { return window.document.current_image && !window.image_label->is_stand_in(); }

template <typename Condition>
void run_until(Condition&& condition) {
    const QDeadlineTimer deadline(120'000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_FirstPaintBesideFullPicture(benchmark::State& state) {
    // Alone in its folder: nothing is preloaded, every open is cold.
    QTemporaryDir folder;
    const QString photo = QDir(folder.path()).filePath(QStringLiteral("photo.jpg"));
    QFile::copy(bench::large_file(QStringLiteral(".jpg")), photo);
    Quorvane window;
    window.resize(1280, 900);
    window.show();
    double first_total = 0;
    double full_total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.open_image_file(photo);
        window.repaint();
        const double first = bench::seconds_since(start);
        run_until([&] { return full_picture_in(window); });
        window.repaint();
        const double full = bench::seconds_since(start);
        first_total += first;
        full_total += full;
        state.SetIterationTime(first);
    }
    const double n = double(state.iterations());
    state.counters["first_paint_ms"] = first_total / n * 1000;
    state.counters["full_picture_ms"] = full_total / n * 1000;
    state.counters["x_full_picture"] = first_total / full_total;
}

void BM_MemoryAfterTwentySteps(benchmark::State& state) {
    constexpr int PHOTOS = 20;
    QTemporaryDir folder;
    QStringList photos;
    for (int index = 0; index < PHOTOS; ++index) {
        photos.append(QDir(folder.path()).filePath(QStringLiteral("%1.jpg").arg(index, 2, 10, QLatin1Char('0'))));
        QFile::copy(bench::large_file(QStringLiteral(".jpg")), photos.last());
    }
    for (auto _ : state) {
        auto window = std::make_unique<Quorvane>();
        window->resize(1280, 900);
        window->show();
        QCoreApplication::processEvents();
        // The window itself is no picture's memory.
        const long long before = bench::process_status_bytes("VmRSS");
        window->open_image_file(photos.first());
        // At the first photo: two pictures, itself and the one neighbour.
        run_until([&] {
            return full_picture_in(*window) && window->neighbour_preloads->holds(photos[1]) &&
                   !window->neighbour_preloads->running();
        });
        const long long at_first = bench::process_status_bytes("VmRSS");
        for (int step = 1; step < PHOTOS - 1; ++step) {
            run_until([&] { return full_picture_in(*window) && window->neighbour_preloads->holds(photos[step]); });
            window->next_image();
        }
        // At the last photo but one: the picture shown and both neighbours held.
        run_until([&] {
            return full_picture_in(*window) && window->neighbour_preloads->holds(photos[PHOTOS - 1]) &&
                   window->neighbour_preloads->holds(photos[PHOTOS - 3]) && !window->neighbour_preloads->running();
        });
        const long long after = bench::process_status_bytes("VmRSS");
        const RasterImage& image = *window->document.current_image;
        // Each picture held: its pixels, its display bitmap and the file's
        // own bytes, kept for edits saved without encoding again.
        const std::int64_t file_bytes = image.lossless_jpeg() ? image.lossless_jpeg()->original().bytes.size() : 0;
        const double picture =
            double(image.all_frames_bytes() + display_bitmap_bytes(image.width(), image.height()) + file_bytes);
        state.counters["rss_mb"] = double(after) / 1e6;
        state.counters["rss_growth_mb"] = double(after - before) / 1e6;
        state.counters["file_bytes_mb"] = double(file_bytes) / 1e6;
        state.counters["peak_growth_mb"] = double(bench::process_status_bytes("VmHWM") - before) / 1e6;
        state.counters["picture_mb"] = picture / 1e6;
        state.counters["growth_at_first_mb"] = double(at_first - before) / 1e6;
        // What should be held: the current picture, its (empty) history and
        // two neighbours.
        state.counters["x_picture_and_two_neighbours"] = double(after - before) / (3 * picture);
        forget_cached_loads();
        state.counters["uncached_growth_mb"] = double(bench::process_status_bytes("VmRSS") - before) / 1e6;
        malloc_trim(0);
        state.counters["trimmed_growth_mb"] = double(bench::process_status_bytes("VmRSS") - before) / 1e6;
        state.counters["history_steps"] = double(window->document.undo_stack.size());
        state.counters["held_preloads"] = double(window->neighbour_preloads->held());
        window.reset();
    }
}

}  // namespace

BENCHMARK(BM_FirstPaintBesideFullPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MemoryAfterTwentySteps)->Unit(benchmark::kMillisecond)->Iterations(1);
