#include "editing/DpiPreview.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double ASSUMED_DPI = 72.0;
constexpr int MIN_DPI = 1;
constexpr int MAX_DPI = 5000;

// nearbyint rounds ties to even in the default rounding mode.
qint64 rounded(double value) { return qint64(std::nearbyint(value)); }

QString inches(double value) { return QString::number(value, 'f', 2); }

bool usable(double current) { return std::isfinite(current) && current > 0; }

}  // namespace

double usable_dpi(double current) { return usable(current) ? current : ASSUMED_DPI; }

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
    return QSize(int(rounded(image.width() / usable_dpi(current.x) * x)),
                 int(rounded(image.height() / usable_dpi(current.y) * y)));
}

QString dpi_preview_text(QSize image, Resolution current, int x, int y, bool resample) {
    if (resample) {
        const QSize size = resampled_size(image, current, x, y);
        const QString assumed = usable(current.x) && usable(current.y)
                                    ? QString()
                                    : QStringLiteral(" (current resolution unknown, 72 assumed)");
        return QStringLiteral("<b>With Resampling:</b><br>New dimensions: %1×%2 pixels<br>"
                              "Physical print size: %3×%4 inches (unchanged)%5<br>DPI: %6×%7<br>"
                              "<i>Note: Pixel count will change, similar to Photoshop's 'Resample'</i>")
            .arg(size.width())
            .arg(size.height())
            .arg(inches(image.width() / usable_dpi(current.x)), inches(image.height() / usable_dpi(current.y)),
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
