/*
 * Decides whether an image's size suits ICNS, and builds the two texts around writing one: the
 * question asked before a nonstandard size and the advice after a failed write. Both take the
 * writing component's name from the caller.
 */
#include "editing/IcnsSizeCheck.h"

// A 48×48 image passes; 48×64 fails the square test, and 100×100 fails the table lookup.
bool is_standard_icns_size(int width, int height) { return width == height && ICNS_SIZES.contains(width); }

QString icns_size_warning_text(int width, int height, const QString& library) {
    // The chained arg calls fill the lowest remaining marker each time: width into %1, height into
    // %2, library into %3.
    return QStringLiteral("Current image size is %1x%2.\n\n"
                          "ICNS files work best with square images at these sizes:\n"
                          "16x16, 32x32, 48x48, 128x128, 256x256, 512x512, 1024x1024\n\n"
                          "%3's ICNS encoder may have issues with other sizes.\n\n"
                          "Continue anyway?")
        .arg(width)
        .arg(height)
        .arg(library);
}

// Markers fill by number, not by order in the text, so the error lands in the first line and the
// library in the advice.
QString icns_save_error_text(const QString& error, const QString& library) {
    // One pass over both, so a "%" in the error text stays as it is.
    return QStringLiteral("Failed to save ICNS file: %2\n\n"
                          "%1's ICNS encoder has limitations. Try:\n"
                          "1. Resize image to a standard ICNS size (256x256, 512x512, or 1024x1024)\n"
                          "2. Ensure image is square (width = height)\n"
                          "3. Save as PNG and use a dedicated ICNS converter\n\n"
                          "Alternative: On macOS, use 'iconutil' or 'sips' command-line tools\n"
                          "On Windows, use a dedicated icon converter tool")
        .arg(library, error);
}
