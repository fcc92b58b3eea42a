/*
 * Looks names up in SUPPORTED_FORMATS; an unknown name gets PNG's extension or the table's first
 * entry.
 */
#include "editing/SupportedFormats.h"

QStringList format_extensions(const QString& format) {
    for (const SupportedFormat& entry : SUPPORTED_FORMATS) {
        if (entry.name == format) return entry.extensions;
    }
    return {QStringLiteral(".png")};
}

QString preselected_format(const QString& current_format) {
    // Only the input is capitalised: "tif" finds nothing and gets JPEG.
    const QString upper = current_format.toUpper();
    for (const SupportedFormat& entry : SUPPORTED_FORMATS) {
        if (entry.name == upper) return entry.name;
    }
    return SUPPORTED_FORMATS.first().name;
}
