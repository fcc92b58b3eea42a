#pragma once

#include <QHash>
#include <QImage>
#include <memory>

class DisplayScaler;

// What the view has made of its picture at the size it shows: a smooth
// level small enough to make whole, or, for a larger one, libvips's scaler
// that makes it region by region; and the tiles made so far, smooth or of
// sharp squares, so that scrolling makes only what comes into view.
class ZoomLevelCache {
public:
    ZoomLevelCache();
    ~ZoomLevelCache();

    // The smooth level of `picture` at `shown` device pixels: made whole
    // when small, otherwise (`region_by_region`) the scaler that makes its
    // regions.
    void make_smooth(const QImage& picture, QSize shown, bool region_by_region = true);
    // Nothing made is kept.
    void forget();

    bool is_made() const { return scaler_ || !whole_.isNull(); }
    // The smooth level made whole; null when it is made region by region.
    const QImage& whole() const { return whole_; }
    bool has_scaler() const { return bool(scaler_); }
    // A region (device pixels from the level's corner) of the smooth level;
    // null when libvips fails (the reason is written to standard output).
    QImage smooth_region(const QRect& region) const;

    const QImage* tile(int column, int row) const;
    void keep_tile(int column, int row, QImage tile);
    qsizetype tile_count() const { return tiles_.size(); }
    void drop_tiles() { tiles_.clear(); }

private:
    QImage whole_;
    std::unique_ptr<DisplayScaler> scaler_;
    QHash<quint64, QImage> tiles_;
};
