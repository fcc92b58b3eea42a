#include "editing/DpiPreview.h"

#include "imaging/ImageLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double ASSUMED_DPI = 72.0;
constexpr int MIN_DPI = 1;
constexpr int MAX_DPI = 5000;

// nearbyint rounds ties to even in the default rounding mode.
qint64 rounded(double value) { return qint64(std::nearbyint(value)); }

QString inches(double value) { return QString::number(value, 'f', 2); }

bool usable(double current) { return std::isfinite(current) && current > 0; }

double usable_resolution(double current) { return usable(current) ? current : ASSUMED_DPI; }

// Each side of the resampled size, unrounded. Kept as a real: 10000000
// pixels at 10 dpi made 5000 is 5000000000, beyond an int.
double resampled_width(QSize image, Resolution current, int x) {
    return image.width() / usable_resolution(current.x) * x;
}
double resampled_height(QSize image, Resolution current, int y) {
    return image.height() / usable_resolution(current.y) * y;
}

// A side as an int: rounded, and held at INT_MAX rather than wrapped, so a
// side too long stays too long and the resampler refuses it.
int saturated_side(double side) {
    return int(std::min(std::nearbyint(side), double(std::numeric_limits<int>::max())));
}

// A side for the preview: rounded, and held within 64 bits (a file may
// declare a vanishingly small resolution).
qint64 shown_side(double side) { return qint64(std::min(std::nearbyint(side), 1e18)); }

// "{w}×{h} pixels", the sides as they are however large.
QString resampled_dimensions_text(QSize image, Resolution current, int x, int y) {
    return QStringLiteral("%1×%2 pixels")
        .arg(shown_side(resampled_width(image, current, x)))
        .arg(shown_side(resampled_height(image, current, y)));
}

}  // namespace

double usable_dpi(double current) { return usable_resolution(current); }

int dpi_field_start(double current) {
    if (current == 0 || !std::isfinite(current)) return int(ASSUMED_DPI);
    return int(std::clamp<qint64>(rounded(current), MIN_DPI, MAX_DPI));
}

QString dpi_info_text(QSize image, Resolution current) {
    return QStringLiteral("Current: %1×%2 pixels at %3×%4 DPI")
        .arg(image.width())
        .arg(image.height())
        .arg(rounded(current.x))
        .arg(rounded(current.y));
}

QSize resampled_size(QSize image, Resolution current, int x, int y) {
    return QSize(saturated_side(resampled_width(image, current, x)), saturated_side(resampled_height(image, current, y)));
}

QString resampled_size_refusal(QSize image, Resolution current, int x, int y) {
    const double width = std::nearbyint(resampled_width(image, current, x));
    const double height = std::nearbyint(resampled_height(image, current, y));
    if (width * height > double(MAX_IMAGE_PIXELS)) {
        return QStringLiteral("exceeds the %1-megapixel limit").arg(MAX_IMAGE_PIXELS / 1'000'000);
    }
    if (width > double(MAX_IMAGE_SIDE) || height > double(MAX_IMAGE_SIDE)) {
        return QStringLiteral("exceeds the longest side of %1 pixels").arg(MAX_IMAGE_SIDE);
    }
    return QString();
}

QString dpi_preview_text(QSize image, Resolution current, int x, int y, bool resample) {
    if (resample) {
        const QString refusal = resampled_size_refusal(image, current, x, y);
        const QString limit = refusal.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refusal);
        const QString assumed = usable(current.x) && usable(current.y)
                                    ? QString()
                                    : QStringLiteral(" (current resolution unknown, 72 assumed)");
        return QStringLiteral("<b>With Resampling:</b><br>New dimensions: %1%2<br>"
                              "Physical print size: %3×%4 inches (unchanged)%5<br>DPI: %6×%7<br>"
                              "<i>Note: Pixel count will change, similar to Photoshop's 'Resample'</i>")
            .arg(resampled_dimensions_text(image, current, x, y), limit,
                 inches(image.width() / usable_dpi(current.x)), inches(image.height() / usable_dpi(current.y)),
                 assumed)
            .arg(x)
            .arg(y);
    }
    return QStringLiteral("<b>Without Resampling:</b><br>Dimensions: %1×%2 pixels (unchanged)<br>"
                          "Physical print size: %3×%4 inches<br>DPI: %5×%6<br>"
                          "<i>Note: Only metadata changes, pixels stay the same</i>")
        .arg(image.width())
        .arg(image.height())
        .arg(inches(double(image.width()) / x), inches(double(image.height()) / y))
        .arg(x)
        .arg(y);
}
