/*
 * Works in inches throughout: pixels over dpi give the actual size, the scaling multiplies it, and
 * the result is centred. A result larger than the area gets a negative corner and is flagged
 * clipped. The page orientation comes from the same actual size.
 */
#include "document/PrintPlacement.h"

#include <algorithm>

namespace {

QSizeF actual_inches(QSize pixels, Resolution dpi) { return QSizeF(pixels.width() / dpi.x, pixels.height() / dpi.y); }

}  // namespace

PrintedArea place_on_page(QSize pixels, Resolution dpi, QSizeF printable, PrintPlacement placement) {
    const QSizeF actual = actual_inches(pixels, dpi);
    double factor = 1.0;
    switch (placement.scaling) {
    case PrintScaling::FitToPage:
        // An 8 × 6 inch picture in a 7.5 × 10 area: min(0.9375, 1.667, 4) = 0.9375 gives 7.5 ×
        // 5.625 at corner (0, 2.1875).
        factor = std::min({printable.width() / actual.width(), printable.height() / actual.height(),
                           MAX_FIT_ENLARGEMENT});
        break;
    case PrintScaling::ActualSize:
        break;
    case PrintScaling::ScaleTo:
        factor = placement.percent / 100.0;
        break;
    }
    const QSizeF size = actual * factor;
    const QPointF corner((printable.width() - size.width()) / 2, (printable.height() - size.height()) / 2);
    // A fitted picture touches the edges exactly; rounding must not call
    // that clipped.
    constexpr double TOLERANCE = 1e-9;
    const bool clipped =
        size.width() > printable.width() + TOLERANCE || size.height() > printable.height() + TOLERANCE;
    return PrintedArea{QRectF(corner, size), clipped};
}

QPageLayout::Orientation orientation_for(QSize pixels, Resolution dpi) {
    const QSizeF actual = actual_inches(pixels, dpi);
    return actual.width() > actual.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}
