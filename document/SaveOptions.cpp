#include "document/SaveOptions.h"

namespace {

constexpr int SAVE_QUALITY = 95;

}  // namespace

bool is_jpeg_path(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
}

EncodeOptions save_options(const RasterImage& image, const QString& path, bool save_as) {
    EncodeOptions options;
    options.dpi = image.dpi();
    const bool webp = path.toLower().endsWith(QLatin1String(".webp"));
    if (is_jpeg_path(path) || (save_as && webp)) options.quality = SAVE_QUALITY;
    return options;
}
