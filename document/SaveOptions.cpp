/*
 * Builds the Save As type list and picks the encoder settings for a save. Each filter's suffixes
 * are read back out of its own text, so the start entry and the default extension both come from
 * the same list. The start entry is tried first by the path's extension, then by the decoded
 * format against the filter's leading type name, and last PNG.
 */
#include "document/SaveOptions.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int SAVE_QUALITY = 95;

const QString PNG_FILTER = QStringLiteral("PNG (*.png)");

// "JPEG (*.jpg *.jpeg)" gives {"jpg", "jpeg"}; "All Files (*.*)" nothing.
QStringList filter_suffixes(const QString& filter) {
    QStringList suffixes;
    // Static, so the pattern is built once; "*.*" has no word character after the dot and yields
    // nothing.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    for (const QRegularExpressionMatch& match : pattern.globalMatch(filter)) suffixes.append(match.captured(1));
    return suffixes;
}

// "JPEG (*.jpg *.jpeg)" gives "JPEG".
QString type_name(const QString& filter) { return filter.section(QLatin1Char(' '), 0, 0); }

}  // namespace

bool is_jpeg_path(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
}

EncodeOptions save_options(const RasterImage& image, const QString& path, bool save_as) {
    EncodeOptions options;
    options.dpi = image.dpi();
    const bool webp = path.toLower().endsWith(QLatin1String(".webp"));
    // A plain Save to ".webp" leaves quality unset.
    if (is_jpeg_path(path) || (save_as && webp)) options.quality = SAVE_QUALITY;
    return options;
}

QStringList save_name_filters() {
    return {PNG_FILTER,                      QStringLiteral("JPEG (*.jpg *.jpeg)"),  QStringLiteral("GIF (*.gif)"),
            QStringLiteral("BMP (*.bmp)"),   QStringLiteral("TIFF (*.tiff *.tif)"), QStringLiteral("ICO (*.ico)"),
            QStringLiteral("ICNS (*.icns)"), QStringLiteral("WebP (*.webp)"),       QStringLiteral("All Files (*.*)")};
}

QString initial_save_filter(const std::optional<QString>& path, const std::optional<QString>& format) {
    const QString suffix = path ? QFileInfo(*path).suffix() : QString();
    for (const QString& filter : save_name_filters()) {
        const QStringList suffixes = filter_suffixes(filter);
        // "photo.JPG" matches the JPEG entry regardless of case.
        if (!suffix.isEmpty() && suffixes.contains(suffix, Qt::CaseInsensitive)) return filter;
    }
    for (const QString& filter : save_name_filters()) {
        // Format "TIFF" gives "TIFF (*.tiff *.tif)"; the suffix check keeps "All Files" from
        // matching.
        if (format && !filter_suffixes(filter).isEmpty() && type_name(filter).compare(*format, Qt::CaseInsensitive) == 0) {
            return filter;
        }
    }
    return PNG_FILTER;
}

QString default_save_suffix(const QString& filter, const QString& initial_filter) {
    const QStringList suffixes = filter_suffixes(filter);
    if (!suffixes.isEmpty()) return suffixes.first();
    // Also "png" when the initial filter names no suffix either.
    return filter_suffixes(initial_filter).value(0, QStringLiteral("png"));
}
