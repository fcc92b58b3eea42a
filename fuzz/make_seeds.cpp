// Writes the fuzzer's starting files: small images in every format the
// program writes, with and without alpha, through the program's own
// encoders. Usage: quorvane-fuzz-seeds FOLDER

#include "imaging/ImageEncoder.h"
#include "imaging/vips/QtImageBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <exception>

namespace {

QImage gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, (x ^ y) & 0xff, 64 + (x * 3) % 192));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) return 1;
    const QStringList extensions = {"png", "jpg", "gif", "bmp", "tif", "ico", "icns", "webp"};
    const struct {
        const char* name;
        QImage::Format format;
    } looks[] = {{"rgb", QImage::Format_RGB888}, {"rgba", QImage::Format_RGBA8888}, {"grey", QImage::Format_Grayscale8}};
    int written = 0;
    for (const auto& look : looks) {
        const RasterImage image = raster_from_qimage(gradient(19, 16, look.format));
        for (const QString& extension : extensions) {
            const QString path = folder.filePath(QStringLiteral("%1.%2").arg(QLatin1String(look.name), extension));
            try {
                encode_image(image, path);
                ++written;
            } catch (const std::exception&) {
                // A mode the format does not store (alpha in JPEG, ...).
            }
        }
    }
    std::printf("%d seed files in %s\n", written, qPrintable(folder.absolutePath()));
    return written > 0 ? 0 : 1;
}
