// A step to a preloaded 24-megapixel JPEG, from the command to the painted
// view, beside the cold open of the same file through the same window.

#include "BenchSupport.h"
#include "app/Quorvane.h"
#include "document/NeighbourPreloads.h"
#include "view/ImageView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Lets the window run until its preload of `path` is in.
void wait_for_preload(Quorvane& window, const QString& path) {
    const QDeadlineTimer deadline(60'000);
    while (!window.neighbour_preloads->holds(path) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

void wait_for_full_picture(Quorvane& window) {
    const QDeadlineTimer deadline(60'000);
    while ((!window.document.current_image || window.image_label->is_stand_in()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

void BM_StepToPreloadedBesideColdOpen(benchmark::State& state) {
    const QString photo = bench::large_file(QStringLiteral(".jpg"));
    QTemporaryDir folder;
    const QString first = QDir(folder.path()).filePath(QStringLiteral("1.jpg"));
    const QString second = QDir(folder.path()).filePath(QStringLiteral("2.jpg"));
    QFile::copy(photo, first);
    QFile::copy(photo, second);
    Quorvane window;
    window.show();
    double step_total = 0;
    double cold_total = 0;
    for (auto _ : state) {
        window.open_image_file(first);
        // A large photo shows reduced first: the preload starts once the
        // full picture is in.
        wait_for_preload(window, second);
        auto start = std::chrono::steady_clock::now();
        window.next_image();
        window.repaint();
        const double step = bench::seconds_since(start);
        step_total += step;
        state.SetIterationTime(step);

        window.open_image_file(first);
        window.neighbour_preloads->drop_all();
        start = std::chrono::steady_clock::now();
        window.open_image_file(second);
        // The cold open ends with the full picture shown, not its first view.
        wait_for_full_picture(window);
        window.repaint();
        cold_total += bench::seconds_since(start);
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = step_total / n * 1000;
    state.counters["cold_open_ms"] = cold_total / n * 1000;
    state.counters["x_cold_open"] = step_total / cold_total;
}

}  // namespace

BENCHMARK(BM_StepToPreloadedBesideColdOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
