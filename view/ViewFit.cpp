#include "view/ViewFit.h"

namespace {

const QSize ICON_VIEW_SIZE(128, 128);
constexpr double AVAILABLE_SHARE = 0.9;

}  // namespace

bool is_icon_file(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".ico")) || lower.endsWith(QLatin1String(".icns"));
}

namespace {

// Scaling a very thin picture (3000 × 2 into 450 × 360) rounds its thin
// side down to 0, and a pixmap with a 0 side shows nothing at all; one
// pixel is the least that can be shown.
QSize fitted_inside(QSize bitmap, QSize bounds) {
    return bitmap.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

QSize view_fit_bounds(QSize area) { return area * AVAILABLE_SHARE; }

QSize view_fit_size(QSize bitmap, QSize area, bool icon_file) {
    if (icon_file) return fitted_inside(bitmap, ICON_VIEW_SIZE);
    const QSize available = view_fit_bounds(area);
    if (bitmap.width() > available.width() || bitmap.height() > available.height()) {
        return fitted_inside(bitmap, available);
    }
    return bitmap;
}
