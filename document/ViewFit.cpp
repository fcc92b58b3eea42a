/*
 * Chooses the size a bitmap is first shown at: icon files are scaled to fit 128×128, and other
 * bitmaps shrink to nine tenths of the area only when larger.
 */
#include "document/ViewFit.h"

namespace {

const QSize ICON_VIEW_SIZE(128, 128);
constexpr double AVAILABLE_SHARE = 0.9;

}  // namespace

bool is_icon_file(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".ico")) || lower.endsWith(QLatin1String(".icns"));
}

QSize view_fit_size(QSize bitmap, QSize area, bool icon_file) {
    if (icon_file) return bitmap.scaled(ICON_VIEW_SIZE, Qt::KeepAspectRatio);
    // For example, a 1000×800 area leaves 900×720, and a 2000×720 bitmap then becomes 900×324.
    const QSize available = area * AVAILABLE_SHARE;
    if (bitmap.width() > available.width() || bitmap.height() > available.height()) {
        return bitmap.scaled(available, Qt::KeepAspectRatio);
    }
    return bitmap;
}
