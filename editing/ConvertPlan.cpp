/*
 * Plain rules for Convert Format: the save dialog's starting path and filter, which pixel modes a
 * format needs flattened or turned into RGBA, and which encoder options each format takes.
 */
#include "editing/ConvertPlan.h"

#include <QDir>

namespace {

bool is_one_of(const QString& value, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (value == QLatin1String(name)) return true;
    }
    return false;
}

// The file name without its last extension. Leading dots belong to the
// name (".profile" has no extension), as the platform's path tools see it.
QString without_extension(const QString& name) {
    // Skipping leading dots means a dot there never starts an extension: ".profile" stays whole,
    // while "a.b.png" becomes "a.b".
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('.')) ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > first ? name.left(dot) : name;
}

}  // namespace

QString suggested_conversion_path(const std::optional<QString>& current_file_path, const QString& last_directory,
                                  const QString& extension) {
    if (!current_file_path) return QDir(last_directory).filePath(QStringLiteral("converted") + extension);
    const QString& path = *current_file_path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a '/', slash is -1, so left(0) is empty and the whole path is the name: "pic.gif"
    // with ".png" gives "pic.png".
    return path.left(slash + 1) + without_extension(path.mid(slash + 1)) + extension;
}

QString conversion_filter(const QString& target, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) patterns.append(QLatin1Char('*') + extension);
    return QStringLiteral("%1 (%2);;All Files (*.*)").arg(target, patterns.join(QLatin1Char(' ')));
}

bool needs_white_background(const QString& target, const QString& mode) {
    return is_one_of(target, {"JPEG", "BMP"}) && is_one_of(mode, {"RGBA", "LA", "P"});
}

bool needs_rgba_for_icns(const QString& target, const QString& mode) {
    return target == QLatin1String("ICNS") && !is_one_of(mode, {"RGB", "RGBA"});
}

EncodeOptions conversion_options(const RasterImage& source, const QString& target, int quality) {
    EncodeOptions options;
    // Every target but ICNS carries the source's dpi. Quality is set only for JPEG and WEBP, so
    // any other format keeps the EncodeOptions default.
    if (target != QLatin1String("ICNS")) options.dpi = source.dpi();
    if (is_one_of(target, {"JPEG", "WEBP"})) options.quality = quality;
    return options;
}
