#include <QGuiApplication>
#include <benchmark/benchmark.h>

// QPixmap needs a GUI application; run with QT_QPA_PLATFORM=offscreen.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
