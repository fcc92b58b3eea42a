/*
 * Paints what shows through transparent pixels, and turns the choice into the name it is
 * remembered by and back. White and dark fill the area in one call. The checkerboard fills white
 * first, then darkens every other square, counting squares from the picture's corner so they
 * scroll with it.
 */
#include "view/TransparencyBackground.h"

#include <QColor>
#include <QPainter>
#include <cmath>

namespace {

const QColor LIGHT_SQUARE(0xff, 0xff, 0xff);
const QColor DARK_SQUARE(0xcc, 0xcc, 0xcc);
// Darker than the canvas around the picture (the theme's #2b2b2b), so the
// edge of a picture with transparent borders still shows.
const QColor DARK_BACKGROUND(0x10, 0x10, 0x10);

// The square a device coordinate falls in, counted from the origin.
int square_of(int coordinate, int origin, int side) {
    const int offset = coordinate - origin;
    // Rounds down for offsets left of or above the origin: with side 16, offset -1 gives -((1 +
    // 15) / 16) = -1, not 0, so the squares there keep alternating.
    return offset >= 0 ? offset / side : -((-offset + side - 1) / side);
}

}  // namespace

QString transparency_background_name(TransparencyBackground background) {
    switch (background) {
    case TransparencyBackground::checkerboard: return QStringLiteral("checkerboard");
    case TransparencyBackground::dark: return QStringLiteral("dark");
    case TransparencyBackground::white: break;
    }
    // White, and any value outside the switch, falls through to "white".
    return QStringLiteral("white");
}

std::optional<TransparencyBackground> transparency_background_named(const QString& name) {
    for (TransparencyBackground background :
         {TransparencyBackground::white, TransparencyBackground::checkerboard, TransparencyBackground::dark}) {
        if (name == transparency_background_name(background)) return background;
    }
    return std::nullopt;
}

void paint_transparency_background(QPainter& painter, const QRect& area, QPoint origin,
                                   TransparencyBackground background, double device_ratio) {
    if (area.isEmpty()) return;
    if (background != TransparencyBackground::checkerboard) {
        painter.fillRect(area, background == TransparencyBackground::dark ? DARK_BACKGROUND : LIGHT_SQUARE);
        return;
    }
    painter.fillRect(area, LIGHT_SQUARE);
    // Side in device pixels: 16 logical at ratio 1.5 gives 24; at least 1, so square_of never
    // divides by zero.
    const int side = std::max(1, int(std::lround(CHECKERBOARD_SQUARE * device_ratio)));
    const int first_column = square_of(area.left(), origin.x(), side);
    const int last_column = square_of(area.right(), origin.x(), side);
    const int first_row = square_of(area.top(), origin.y(), side);
    const int last_row = square_of(area.bottom(), origin.y(), side);
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            // Even squares keep the white fill; for row -1, column 0 the remainder is -1, so that
            // square is darkened.
            if ((row + column) % 2 == 0) continue;
            const QRect square(origin.x() + column * side, origin.y() + row * side, side, side);
            // Clipped so squares at the edge never paint outside the area.
            painter.fillRect(square & area, DARK_SQUARE);
        }
    }
}
