#include "document/SaveOptions.h"

namespace {

constexpr int SAVE_QUALITY = 95;

}  // namespace

EncodeOptions save_options(const RasterImage& image, const QString& path, bool save_as) {
    EncodeOptions options;
    options.dpi = image.dpi();
    const QString lower = path.toLower();
    const bool jpeg = lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
    const bool webp = lower.endsWith(QLatin1String(".webp"));
    if (jpeg || (save_as && webp)) options.quality = SAVE_QUALITY;
    return options;
}
