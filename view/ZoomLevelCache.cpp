#include "view/ZoomLevelCache.h"

#include "imaging/DisplayScaler.h"

#include <iostream>

namespace {

// Smooth levels up to this size are made whole in one go; larger ones (a
// close look at a large photo) tile by tile as they come into view.
constexpr qint64 WHOLE_LEVEL_PIXELS = 4'000'000;

quint64 tile_key(int column, int row) { return (quint64(quint32(column)) << 32) | quint32(row); }

}  // namespace

ZoomLevelCache::ZoomLevelCache() = default;

ZoomLevelCache::~ZoomLevelCache() = default;

void ZoomLevelCache::make_smooth(const QImage& picture, QSize shown, bool region_by_region) {
    if (qint64(shown.width()) * shown.height() <= WHOLE_LEVEL_PIXELS) {
        // One pass over the picture with Qt's area-averaging scaler; the
        // level is then drawn as it is.
        whole_ = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return;
    }
    if (!region_by_region) return;
    try {
        scaler_ = std::make_unique<DisplayScaler>(picture, shown);
    } catch (const std::exception& error) {
        // Drawn with Qt's filtering instead; the picture still shows.
        std::cout << "Display update error: " << error.what() << std::endl;
    }
}

void ZoomLevelCache::forget() {
    whole_ = QImage();
    scaler_.reset();
    tiles_.clear();
}

// libvips works the region out on its threads, pixel for pixel as it would
// in the whole scaled picture.
QImage ZoomLevelCache::smooth_region(const QRect& region) const {
    try {
        return scaler_->region(region);
    } catch (const std::exception& error) {
        std::cout << "Display update error: " << error.what() << std::endl;
        return QImage();
    }
}

const QImage* ZoomLevelCache::tile(int column, int row) const {
    const auto found = tiles_.constFind(tile_key(column, row));
    return found == tiles_.constEnd() ? nullptr : &*found;
}

void ZoomLevelCache::keep_tile(int column, int row, QImage tile) { tiles_.insert(tile_key(column, row), std::move(tile)); }
