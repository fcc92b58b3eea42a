#include "document/Summary.h"

#include <QFileInfo>
#include <cmath>

QString resolution_text(const std::optional<Resolution>& dpi) {
    const Resolution value = dpi.value_or(Resolution{});
    // nearbyint rounds ties to even in the default rounding mode.
    return QStringLiteral("%1x%2").arg(qint64(std::nearbyint(value.x))).arg(qint64(std::nearbyint(value.y)));
}

QString display_file_name(const std::optional<QString>& path) {
    return path ? QFileInfo(*path).fileName() : QStringLiteral("Untitled");
}

QString summary_line(const RasterImage& image, const std::optional<QString>& path) {
    return summary_line_named(image, display_file_name(path));
}

QString summary_line_named(const RasterImage& image, const QString& name) {
    // One pass: a "%1" in the file name is part of the name, not a place for
    // the next value.
    return QStringLiteral("%1 | %2x%3 | %4 | %5 | DPI: %6")
        .arg(name, QString::number(image.width()), QString::number(image.height()), image.mode(),
             image.format().value_or(QStringLiteral("Unknown")), resolution_text(image.dpi()));
}
