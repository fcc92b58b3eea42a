/*
 * Picks the header reader for `format`: JPEG yields an estimated quality and returns at once,
 * while TIFF, BMP and WebP yield a compression name. Any other format, or a reader that finds
 * nothing, leaves the map empty.
 */
#include "imaging/formats/FormatMetadata.h"

#include "imaging/formats/CompressionScheme.h"
#include "imaging/formats/JpegQuality.h"

#include <QIODevice>

QVariantMap format_metadata(QIODevice& file, const QString& format) {
    QVariantMap metadata;
    if (format == QLatin1String("JPEG")) {
        if (const auto quality = estimate_jpeg_quality(file)) metadata.insert(QStringLiteral("quality"), *quality);
        return metadata;
    }
    std::optional<QString> compression;
    if (format == QLatin1String("TIFF")) compression = tiff_compression(file);
    else if (format == QLatin1String("BMP")) compression = bmp_compression(file);
    else if (format == QLatin1String("WEBP")) compression = webp_compression(file);
    if (compression) metadata.insert(QStringLiteral("compression"), *compression);
    return metadata;
}
