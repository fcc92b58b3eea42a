// libFuzzer target: the icon-frame walk over ICO and ICNS files, through
// Qt's readers and the program's own look at each entry's header. Every
// input is walked both ways, whatever its content.

#include "document/IconFrameSelection.h"
#include "imaging/vips/QtImageBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

namespace {

// Made once and never destroyed, as in the decoder target: Qt finds its
// image plugins through the application object.
int application_argc = 0;
QCoreApplication* application = nullptr;
std::unique_ptr<QTemporaryDir> scratch;
std::unique_ptr<RasterImage> first_decode;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application_argc = *argc;
    application = new QCoreApplication(application_argc, *argv);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    scratch = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quorvane-fuzz-XXXXXX"));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    first_decode = std::make_unique<RasterImage>(raster_from_qimage(picture));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = scratch->filePath(QStringLiteral("input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    // Never throws: every failure falls back to the first decode.
    std::ostream no_trace(nullptr);
    choose_ico_frame(path, *first_decode, no_trace);
    choose_icns_frame(path, *first_decode, no_trace);
    return 0;
}
