#include "support/Fixtures.h"

#include "imaging/VipsRuntime.h"

#include <QFile>
#include <QImageWriter>
#include <stdexcept>
#include <vips/vips8>

namespace fixtures {

QImage pattern(int width, int height, QImage::Format format) {
    QImage argb(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            argb.setPixel(x, y, qRgba((x * 7 + y) % 256, (y * 5 + x * 3) % 256,
                                      (x * y + 11) % 256, 255 - (x + y) % 128));
        }
    }
    return argb.convertToFormat(format);
}

void write_qimage(const QString& path, const QImage& image, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        throw std::runtime_error("fixture write failed: " + writer.errorString().toStdString());
    }
}

void write_vips(const QString& path, int width, int height, int bands, const QString& options, double dpi) {
    ensure_vips_started();
    vips::VImage x = vips::VImage::xyz(width, height);
    vips::VImage base = (x[0] * 7 + x[1]) % 256;
    std::vector<vips::VImage> channels;
    for (int b = 0; b < bands; ++b) channels.push_back((base + b * 40) % 256);
    vips::VImage image = vips::VImage::bandjoin(channels).cast(VIPS_FORMAT_UCHAR);
    if (bands >= 3) image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    else image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    if (dpi > 0) {
        image = image.copy(vips::VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4));
    }
    image.write_to_file((path + options).toUtf8().constData());
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("fixture write failed: " + path.toStdString());
    }
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace fixtures
