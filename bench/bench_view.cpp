// The view of a 24-megapixel photo: a repaint of the visible part at the
// window fit, at 100 % and at 1600 %, beside a plain blit of a bitmap the
// size of the view (the least any repaint costs); one zoom step from the
// action to the painted view; and the memory the closest zoom takes beside
// the fit.

#include "BenchSupport.h"
#include "app/Quorvane.h"
#include "view/DisplayPixmap.h"
#include "view/ImageView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A window showing the large photo at its fit, laid out and painted once.
std::unique_ptr<Quorvane> window_with_photo() {
    auto window = std::make_unique<Quorvane>();
    window->show();
    window->document.current_image = bench::large_picture(QStringLiteral("RGB"));
    window->document.current_pixmap = make_display_pixmap(*window->document.current_image);
    window->update_image_display();
    QCoreApplication::processEvents();
    return window;
}

// Shows `window`'s photo at `percent` (0: the fit), the view scrolled to
// the middle of the picture.
void show_at(Quorvane& window, int percent) {
    if (percent == 0) window.update_image_display();
    else {
        window.actual_size();
        const double factor = percent / 100.0;
        while (window.image_label->zoom() < factor * 0.999) window.zoom_in();
        while (window.image_label->zoom() > factor * 1.001) window.zoom_out();
    }
    QScrollBar* horizontal = window.scroll_area->horizontalScrollBar();
    QScrollBar* vertical = window.scroll_area->verticalScrollBar();
    horizontal->setValue(horizontal->maximum() / 2);
    vertical->setValue(vertical->maximum() / 2);
}

QImage view_sized(const QWidget* viewport) {
    QImage target(viewport->size() * viewport->devicePixelRatio(), QImage::Format_RGB32);
    target.setDevicePixelRatio(viewport->devicePixelRatio());
    return target;
}

void BM_RepaintBesideBlit(benchmark::State& state, int percent) {
    const auto window = window_with_photo();
    show_at(*window, percent);
    QWidget* viewport = window->scroll_area->viewport();
    QImage target = view_sized(viewport);
    QImage bitmap = view_sized(viewport);
    bitmap.fill(Qt::darkCyan);
    // The first paint of a smooth level computes its tiles; a repaint finds
    // them made.
    viewport->render(&target);
    bench::run_beside(
        state, "blit", [&] { viewport->render(&target); },
        [&] {
            QPainter painter(&target);
            painter.drawImage(0, 0, bitmap);
        });
    state.counters["view_px"] = double(target.width()) * target.height();
}

// One step as the user takes it: the action, then the view painted.
void BM_ZoomStep(benchmark::State& state, int from_percent) {
    const auto window = window_with_photo();
    QWidget* viewport = window->scroll_area->viewport();
    QImage target = view_sized(viewport);
    double total = 0;
    for (auto _ : state) {
        show_at(*window, from_percent);
        viewport->render(&target);
        const auto start = std::chrono::steady_clock::now();
        window->zoom_in();
        viewport->render(&target);
        const double elapsed = bench::seconds_since(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["step_ms"] = total / double(state.iterations()) * 1000;
}

// The resident memory now and the process's peak since the last reset, in
// bytes; the peak restarts from the present with reset_peak().
qint64 status_field(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name)) return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

bool reset_peak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// How far above the memory already held (the photo and its display bitmap)
// showing and painting a level takes the process, at the fit and at 1600 %.
void BM_PeakMemoryByZoom(benchmark::State& state) {
    const auto window = window_with_photo();
    QWidget* viewport = window->scroll_area->viewport();
    QImage target = view_sized(viewport);
    double fit_growth = 0;
    double close_growth = 0;
    for (auto _ : state) {
        for (int percent : {0, 1600}) {
            show_at(*window, 100);
            viewport->render(&target);
            const qint64 before = status_field("VmRSS:");
            if (!reset_peak()) {
                state.SkipWithError("the peak resident size cannot be reset here");
                return;
            }
            show_at(*window, percent);
            viewport->render(&target);
            // Scrolling across the picture paints every part of it once.
            for (int step = 0; step < 4; ++step) {
                window->scroll_area->verticalScrollBar()->setValue(window->scroll_area->verticalScrollBar()->maximum() * step / 3);
                viewport->render(&target);
            }
            const double growth = double(status_field("VmHWM:") - before);
            (percent == 0 ? fit_growth : close_growth) += growth;
        }
    }
    const double n = double(state.iterations());
    state.counters["fit_MB"] = fit_growth / n / (1 << 20);
    state.counters["zoom1600_MB"] = close_growth / n / (1 << 20);
    state.counters["photo_bitmap_MB"] = double(window->document.current_pixmap.width()) * window->document.current_pixmap.height() * 4 / (1 << 20);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RepaintBesideBlit, fit, 0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(BM_RepaintBesideBlit, actual_size, 100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(BM_RepaintBesideBlit, zoom_1600, 1600)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(BM_ZoomStep, from_fit, 0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_ZoomStep, from_50, 50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_ZoomStep, from_100, 100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PeakMemoryByZoom)->Unit(benchmark::kMillisecond)->Iterations(1);
