/*
 * Builds and combines the 2 × 2 integer matrices of Orientation: quarter turns and mirrors, EXIF
 * tags mapped onto them, composition as a matrix product, and rectangles mapped about the
 * picture's centre.
 */
#include "imaging/pixels/Orientation.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <cstdlib>

Orientation Orientation::quarter_turn(int degrees) {
    switch (degrees) {
    // With y down, (x, y) goes to (-y, x): the point right of centre moves below it, a clockwise
    // turn.
    case 90: return {0, -1, 1, 0};
    case -90: return {0, 1, -1, 0};
    case 180: return {-1, 0, 0, -1};
    default: throw ImagingError(QStringLiteral("cannot rotate by %1 degrees").arg(degrees));
    }
}

Orientation Orientation::mirror(bool horizontal) { return horizontal ? Orientation{-1, 0, 0, 1} : Orientation{1, 0, 0, -1}; }

Orientation Orientation::from_exif(int tag) {
    switch (tag) {
    case 2: return mirror(true);
    case 3: return quarter_turn(180);
    case 4: return mirror(false);
    case 5: return {0, 1, 1, 0};  // mirrored along the main diagonal
    case 6: return quarter_turn(90);
    case 7: return {0, -1, -1, 0};  // mirrored along the other diagonal
    case 8: return quarter_turn(-90);
    default: return {};
    }
}

Orientation Orientation::then(const Orientation& then) const {
    // The product then × this, so this applies first; two 90s give {-1, 0, 0, -1}, the 180.
    return {then.a_ * a_ + then.b_ * c_, then.a_ * b_ + then.b_ * d_, then.c_ * a_ + then.d_ * c_,
            then.c_ * b_ + then.d_ * d_};
}

QRect Orientation::map_rect(const QRect& rect, const QSize& size) const {
    const QSize turned = applied_to(size);
    // Doubled coordinates from the centre keep the half pixels of odd sizes
    // exact.
    const auto map = [&](int x, int y, int& out_x, int& out_y) {
        const int cx = 2 * x - size.width(), cy = 2 * y - size.height();
        // The sum is always even, so halving is exact: in a 4 × 2 picture turned 90, corner (0, 0)
        // gives cx = -4, cy = -2, hence (2 + 2) / 2 = 2 and (-4 + 4) / 2 = 0, the top-right of the
        // 2 × 4 result.
        out_x = (a_ * cx + b_ * cy + turned.width()) / 2;
        out_y = (c_ * cx + d_ * cy + turned.height()) / 2;
    };
    int x0, y0, x1, y1;
    map(rect.x(), rect.y(), x0, y0);
    map(rect.x() + rect.width(), rect.y() + rect.height(), x1, y1);
    // Turning can swap which corner is top-left, so min and abs rebuild the rectangle.
    return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)), QSize(std::abs(x1 - x0), std::abs(y1 - y0)));
}
