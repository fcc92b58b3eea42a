/*
 * Gives the benchmarks shared yardsticks: a measured copy floor for each byte count, and a
 * photo-like test picture kept as a file or decoded. The floor is measured once per byte count and
 * kept for the process. Files go into one temporary folder that lasts for the process and are
 * written only if absent, so later calls only read or decode them.
 */
#include "BenchSupport.h"

#include "imaging/ImageDecoder.h"
#include "imaging/vips/VipsRuntime.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vips/vips8>

namespace bench {

double copy_floor_seconds(std::size_t bytes) {
    // Keyed by byte count; only the first call for a size pays for the five timed runs.
    static QMap<std::size_t, double> measured;
    if (measured.contains(bytes)) return measured.value(bytes);
    std::unique_ptr<char[]> source(new char[bytes]);
    std::memset(source.get(), 7, bytes);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Allocating inside the timed span counts the page faults of fresh memory.
        std::unique_ptr<char[]> target(new char[bytes]);
        std::memcpy(target.get(), source.get(), bytes);
        benchmark::DoNotOptimize(target.get());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    measured.insert(bytes, best);
    return best;
}

namespace {

QTemporaryDir& scratch() {
    // Static, so every file shares one folder that lasts until the process ends.
    static QTemporaryDir dir;
    return dir;
}

vips::VImage photo_like(int bands) {
    ensure_vips_started();
    // Smooth gradients plus noise compress like a photo, not like a flat fill.
    vips::VImage xy = vips::VImage::xyz(LARGE_WIDTH, LARGE_HEIGHT);
    vips::VImage noise = vips::VImage::gaussnoise(LARGE_WIDTH, LARGE_HEIGHT, vips::VImage::option()->set("sigma", 12));
    std::vector<vips::VImage> channels = {xy[0] * (255.0 / LARGE_WIDTH) + noise, xy[1] * (255.0 / LARGE_HEIGHT) + noise,
                                          (xy[0] + xy[1]) * (255.0 / (LARGE_WIDTH + LARGE_HEIGHT)) + noise};
    // The fourth band, alpha, is a plain horizontal gradient without noise.
    if (bands == 4) channels.push_back(xy[0] * (255.0 / LARGE_WIDTH));
    return vips::VImage::bandjoin(channels).cast(VIPS_FORMAT_UCHAR).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

QString large_file(const QString& extension) {
    const QString path = scratch().filePath(QStringLiteral("large") + extension);
    // Always the three-band picture; the extension picks the encoder.
    if (!QFile::exists(path)) photo_like(3).write_to_file(QFile::encodeName(path).constData());
    return path;
}

RasterImage large_picture(const QString& mode) {
    const int bands = mode == QLatin1String("RGBA") ? 4 : 3;
    // Named by band count, so the RGB and RGBA pictures are cached apart.
    const QString path = scratch().filePath(QStringLiteral("large-%1.png").arg(bands));
    if (!QFile::exists(path)) {
        // Written at PNG compression level 1.
        photo_like(bands).write_to_file(QFile::encodeName(path + QStringLiteral("[compression=1]")).constData());
    }
    return decode_image(path);
}

}  // namespace bench
