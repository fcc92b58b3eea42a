// Start-up timing: the steps of the program's main() with a clock reading
// after each, from the moment the launching shell recorded (argv[1], in
// nanoseconds of the real-time clock) to the main window's first paint.
// Run through bench/startup.sh.

#include "app/Quorvane.h"
#include "app/Splash.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

qint64 now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    qint64 at = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && at == 0) at = now_ns();
        return QObject::eventFilter(watched, event);
    }
};

double ms(qint64 from, qint64 to) { return double(to - from) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const qint64 entered = now_ns();
    const qint64 launched = argc > 1 ? std::atoll(argv[1]) : entered;

    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);
    const qint64 app_made = now_ns();

    const std::unique_ptr<QSplashScreen> splash = create_splash();
    if (splash) show_splash_progress(*splash);
    const qint64 splash_done = now_ns();

    Quorvane window;
    FirstPaint first_paint;
    window.installEventFilter(&first_paint);
    window.show();
    const qint64 shown = now_ns();
    while (first_paint.at == 0) app.processEvents(QEventLoop::WaitForMoreEvents);
    if (splash) splash->finish(&window);

    const qint64 painted = first_paint.at;
    std::printf("launch_to_main_ms=%.1f\n", ms(launched, entered));
    std::printf("qt_application_ms=%.1f\n", ms(entered, app_made));
    std::printf("splash_phase_ms=%.1f\n", ms(app_made, splash_done));
    std::printf("window_build_and_show_ms=%.1f\n", ms(splash_done, shown));
    std::printf("first_paint_ms=%.1f\n", ms(shown, painted));
    std::printf("total_ms=%.1f\n", ms(launched, painted));
    std::printf("outside_splash_ms=%.1f\n", ms(launched, painted) - ms(app_made, splash_done));
    return splash ? 0 : 1;
}
