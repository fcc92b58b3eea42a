// What playing an animation costs: a 500 × 500 GIF at 50 ms a frame, open
// in the window, shown at the window fit (one image pixel a pixel), at 50 %
// and at 200 %. The figure is the processor time of the whole process over
// the wall time it played, after one loop has made every frame's bitmap:
// the share of one core that playing takes.

#include "BenchSupport.h"
#include "ProcessFigures.h"
#include "app/Quorvane.h"
#include "imaging/vips/VipsRuntime.h"
#include "view/ImageView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <vips/vips8>

namespace {

constexpr int SIDE = 500;
constexpr int FRAMES = 20;
constexpr int DELAY_MS = 50;

// Frames of a moving pattern, so that every frame differs from the last.
QString write_animation(const QTemporaryDir& dir) {
    std::vector<vips::VImage> frames;
    const vips::VImage xy = vips::VImage::xyz(SIDE, SIDE);
    for (int index = 0; index < FRAMES; ++index) {
        const vips::VImage x = xy[0], y = xy[1];
        frames.push_back(vips::VImage::bandjoin({(x + index * 12) & 255, (y + index * 7) & 255, ((x ^ y) + index * 30) & 255})
                             .cast(VIPS_FORMAT_UCHAR));
    }
    vips::VImage tall = vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1))
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    tall.set("page-height", SIDE);
    tall.set("delay", std::vector<int>(FRAMES, DELAY_MS));
    tall.set("loop", 0);
    const QString path = dir.filePath(QStringLiteral("animation.gif"));
    tall.write_to_file(QFile::encodeName(path).constData());
    return path;
}

// Runs the event loop for `milliseconds`, sleeping between events as the
// program does; how many frames showed meanwhile, looked at more often than
// frames change.
int play_for(const Quorvane& window, int milliseconds) {
    QEventLoop loop;
    int shown = 0;
    int frame = window.shown_frame();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (window.shown_frame() != frame) ++shown;
        frame = window.shown_frame();
    });
    look.start(DELAY_MS * 4 / 5);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return shown;
}

void BM_PlayAnimation(benchmark::State& state, int percent) {
    ensure_vips_started();
    const QTemporaryDir dir;
    Quorvane window;
    window.show();
    window.open_image_file(write_animation(dir));
    if (percent != 0) {
        window.actual_size();
        while (window.image_label->zoom() < percent / 100.0 * 0.999) window.zoom_in();
        while (window.image_label->zoom() > percent / 100.0 * 1.001) window.zoom_out();
    }
    // One loop makes every frame's bitmap; what follows is playing alone.
    play_for(window, FRAMES * DELAY_MS + 200);
    double cpu = 0;
    double wall = 0;
    int shown = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = bench::process_cpu_seconds();
        shown += play_for(window, 2000);
        cpu += bench::process_cpu_seconds() - cpu_start;
        wall += double(timer.nsecsElapsed()) / 1e9;
    }
    if (shown == 0) state.SkipWithError("not playing");
    state.counters["share_of_one_core"] = cpu / wall;
    state.counters["frames_per_second"] = shown / wall;
}

}  // namespace

BENCHMARK_CAPTURE(BM_PlayAnimation, fit, 0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_PlayAnimation, zoom_50, 50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_PlayAnimation, zoom_200, 200)->Unit(benchmark::kMillisecond)->Iterations(2);
