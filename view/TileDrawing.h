#pragma once

#include <QPointF>
#include <QRect>
#include <functional>

class QImage;
class QPainter;
class ZoomLevelCache;

// Draws `area` (device pixels of a painter that draws in device pixels) of
// a level `shown` device pixels large with its corner at `origin`, from the
// tiles kept in `cache`, making the missing ones in one go through `make`
// (given a region from the level's corner). Tiles of sharp squares
// (`enlarged`) are kept a few views' worth: a close zoom could scroll
// through more of them than the picture has pixels.
void draw_tiles(QPainter& painter, const QRect& area, QPoint origin, QSize shown, ZoomLevelCache& cache,
                bool enlarged, const std::function<QImage(const QRect&)>& make);

// The pixels of `picture` that reach into `region` (device pixels from the
// picture's corner, `zoom_x` × `zoom_y` of them an image pixel), whole, each
// enlarged to a square of its own colour, with the picture's corner at
// `corner` on `painter`.
void draw_enlarged(QPainter& painter, const QImage& picture, double zoom_x, double zoom_y, const QRect& region,
                   QPointF corner);

// `region` of the enlarged picture as an image of the picture's format.
QImage enlarged_region(const QImage& picture, double zoom_x, double zoom_y, const QRect& region);
