#include "view/TileDrawing.h"

#include "view/ZoomLevelCache.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Levels are made and kept in tiles of this many device pixels a side:
// scrolling then makes only the strip that comes into view.
constexpr int TILE = 256;

// Enlarged tiles are kept for this many views' worth, whatever the zoom.
constexpr int SHARP_VIEWS_KEPT = 2;

}  // namespace

void draw_tiles(QPainter& painter, const QRect& area, QPoint origin, QSize shown, ZoomLevelCache& cache,
                bool enlarged, const std::function<QImage(const QRect&)>& make) {
    const QRect local = area.translated(-origin);
    const int first_column = local.left() / TILE;
    const int last_column = local.right() / TILE;
    const int first_row = local.top() / TILE;
    const int last_row = local.bottom() / TILE;
    QRect missing;
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            if (!cache.tile(column, row)) missing |= QRect(column * TILE, row * TILE, TILE, TILE);
        }
    }
    if (!missing.isEmpty()) {
        // A close zoom could scroll through more tiles than the picture
        // has pixels; the cache stays a few views' worth.
        const qsizetype needed = (missing.width() / TILE) * (missing.height() / TILE);
        const qsizetype per_view = qsizetype(area.width() / TILE + 2) * (area.height() / TILE + 2);
        if (enlarged && cache.tile_count() + needed > SHARP_VIEWS_KEPT * per_view) cache.drop_tiles();
        missing = missing & QRect(QPoint(0, 0), shown);
        const QImage made = make(missing);
        if (made.isNull()) return;
        for (int row = missing.top() / TILE; row <= missing.bottom() / TILE; ++row) {
            for (int column = missing.left() / TILE; column <= missing.right() / TILE; ++column) {
                const QRect tile = QRect(column * TILE, row * TILE, TILE, TILE) & missing;
                if (!tile.isEmpty()) cache.keep_tile(column, row, made.copy(tile.translated(-missing.topLeft())));
            }
        }
    }
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            if (const QImage* tile = cache.tile(column, row)) {
                painter.drawImage(origin + QPoint(column * TILE, row * TILE), *tile);
            }
        }
    }
}

void draw_enlarged(QPainter& painter, const QImage& picture, double zoom_x, double zoom_y, const QRect& region,
                   QPointF corner) {
    const int left = std::clamp(int(std::floor(region.left() / zoom_x)), 0, picture.width());
    const int top = std::clamp(int(std::floor(region.top() / zoom_y)), 0, picture.height());
    const int right = std::clamp(int(std::ceil((region.right() + 1) / zoom_x)), 0, picture.width());
    const int bottom = std::clamp(int(std::ceil((region.bottom() + 1) / zoom_y)), 0, picture.height());
    if (right <= left || bottom <= top) return;
    // No smoothing: each image pixel is a square of its own colour.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF target(corner.x() + left * zoom_x, corner.y() + top * zoom_y, (right - left) * zoom_x,
                        (bottom - top) * zoom_y);
    painter.drawImage(target, picture, QRectF(left, top, right - left, bottom - top));
}

QImage enlarged_region(const QImage& picture, double zoom_x, double zoom_y, const QRect& region) {
    QImage made(region.size(), picture.format());
    if (made.isNull()) return made;
    made.fill(picture.hasAlphaChannel() ? Qt::transparent : Qt::black);
    QPainter painter(&made);
    draw_enlarged(painter, picture, zoom_x, zoom_y, region, -region.topLeft());
    return made;
}
