// The cost of opening one file, as the window does it: decode, icon-frame
// choice, display bitmap, view. Run by the benchmark once per measurement,
// in a process of its own, so that one open's peak memory is not hidden by
// what an earlier one left behind. Prints key=value lines after the icon
// trace: the processor time of every thread during the open, the resident
// memory before it and the peak during it.
// Usage: quorvane-open-probe <file>

#include "app/Quorvane.h"
#include "bench/ProcessFigures.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <malloc.h>

namespace {

// Starts the kernel's high-water mark of resident memory afresh from what
// is resident now, and gives that figure.
long long reset_peak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return bench::process_status_bytes("VmRSS");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    Quorvane window;
    window.resize(1280, 1024);
    window.show();
    QApplication::processEvents();

    const long long before = reset_peak();
    const double cpu_start = bench::process_cpu_seconds();
    window.open_image_file(path);
    const double cpu = bench::process_cpu_seconds() - cpu_start;
    const long long peak = bench::process_status_bytes("VmHWM");
    std::cout.flush();

    const bool opened = window.document.current_image.has_value();
    std::printf("opened=%d\n", opened ? 1 : 0);
    if (opened) std::printf("size=%dx%d\n", window.document.current_image->width(), window.document.current_image->height());
    std::printf("cpu_s=%.3f\n", cpu);
    std::printf("rss_before_bytes=%lld\n", before);
    std::printf("peak_bytes=%lld\n", peak);
    return opened ? 0 : 1;
}
