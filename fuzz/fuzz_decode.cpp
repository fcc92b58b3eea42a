// libFuzzer target: every input is opened the way File ▸ Open opens a file:
// decoded by content, then, for icon files, walked frame by frame for the
// size to show, and turned into the display bitmap. Refusals are expected;
// crashes, sanitizer reports, timeouts and runaway memory are what the
// fuzzer looks for.

#include "document/IconFrameSelection.h"
#include "imaging/DisplayConversion.h"
#include "imaging/ImageDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>

namespace {

// libFuzzer ends the process with exit(), from inside its own driver: the
// application object is made once and never destroyed, so nothing of Qt
// is torn down while the fuzzer's arguments are already gone.
int application_argc = 0;
QCoreApplication* application = nullptr;
std::unique_ptr<QTemporaryDir> scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt finds its image plugins through the application object.
    application_argc = *argc;
    application = new QCoreApplication(application_argc, *argv);
    // A RAM-backed folder where there is one: every input is written once.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    scratch = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quorvane-fuzz-XXXXXX"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = scratch->filePath(QStringLiteral("input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    std::ostream no_trace(nullptr);
    try {
        RasterImage image = decode_image(path);
        const QString format = image.format().value_or(QString());
        if (format == QLatin1String("ICO")) image = choose_ico_frame(path, image, no_trace).image;
        if (format == QLatin1String("ICNS")) image = choose_icns_frame(path, image, no_trace).image;
        to_display_rgb32(image);
    } catch (const std::exception&) {
        // A refused file is a correct outcome.
    }
    return 0;
}
