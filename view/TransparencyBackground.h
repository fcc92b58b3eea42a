#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;

// What the view and the crop preview show through transparent pixels. A
// choice of the screen only: the image, its file and the history never see
// it.
enum class TransparencyBackground { white, checkerboard, dark };

// White is #ffffff and dark #101010, set apart from the window's canvas.
// The side of the checkerboard's squares (#ffffff and #cccccc) in logical
// pixels; they are drawn with the screen's own pixels.
inline constexpr int CHECKERBOARD_SQUARE = 16;

// The name the choice is remembered by ("white", "checkerboard", "dark"),
// and back; none for a name that is not one of them.
QString transparency_background_name(TransparencyBackground background);
std::optional<TransparencyBackground> transparency_background_named(const QString& name);

// Fills `area` (device pixels of a painter that draws in device pixels)
// with `background`; checkerboard squares start at `origin`, the picture's
// top-left corner, so they move with the picture when it scrolls.
void paint_transparency_background(QPainter& painter, const QRect& area, QPoint origin,
                                   TransparencyBackground background, double device_ratio);
