/*
 * Draws the picture itself, in device pixels, instead of through the label. The show_ methods set
 * picture_ and pass a size, per-axis zoom and drawing mode to _set_level, which remakes the smooth
 * level in levels_ only when the size or mode changed; replace_picture and replace_stand_in swap
 * the pixels while keeping the level's size. paintEvent paints only the exposed part, the
 * transparency background under it first, and image_point_at and view_point_of convert through
 * _origin and the zoom.
 */
#include "view/ImageView.h"

#include "view/TileDrawing.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Rounds up so a part pixel still gets room: 301 device pixels at ratio 2 give 151 logical pixels.
QSize ceil_size(QSizeF size) { return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))); }

QImage view_picture(const QPixmap& picture) {
    QImage image = picture.toImage();
    // Transparency stays in the picture: the background under it is the
    // view's to paint.
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format) image = image.convertToFormat(format);
    return image;
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QLabel(parent) {}

ImageView::~ImageView() = default;

bool ImageView::replace_picture(const QPixmap& picture) {
    QImage image = view_picture(picture);
    if (picture_.isNull() || image.size() != picture_.size()) return false;
    picture_ = std::move(image);
    // Marks the picture as changing, so sharp drawing enlarges it straight from the picture rather
    // than filling tiles.
    changing_ = true;
    // _forget_level empties shown_, so it is saved around that call; the zoom and drawing stay as
    // they were.
    const QSize shown = shown_;
    _forget_level();
    shown_ = shown;
    _make_level();
    update();
    return true;
}

void ImageView::show_fitted(const QPixmap& picture, QSize shown) {
    picture_ = view_picture(picture);
    stand_in_ = QSize();
    _show_fitted(shown);
}

void ImageView::show_stand_in(const QPixmap& preview, QSize full, QSize shown) {
    picture_ = view_picture(preview);
    stand_in_ = full;
    _show_fitted(shown);
}

bool ImageView::replace_stand_in(const QPixmap& picture) {
    QImage image = view_picture(picture);
    if (!is_stand_in() || image.size() != stand_in_) return false;
    picture_ = std::move(image);
    stand_in_ = QSize();
    const QSize shown = shown_;
    _forget_level();
    shown_ = shown;
    drawing_ = full_drawing_;
    _make_level();
    update();
    return true;
}

ImageView::Drawing ImageView::_drawn(Drawing full) {
    full_drawing_ = full;
    return is_stand_in() ? Drawing::smooth : full;
}

void ImageView::_show_fitted(QSize shown) {
    changing_ = false;
    // A new picture: nothing made from the one before may be shown again,
    // even when an edit (a flip) kept its size.
    _forget_level();
    setText(QString());
    const double ratio = devicePixelRatioF();
    // Drawn at the screen's own resolution: on a scale-2 screen a fitted
    // photo gets four times the detail, not its logical size doubled up.
    const QSize device = (QSizeF(shown) * ratio).toSize().expandedTo(QSize(1, 1));
    const QSize full = _full_size();
    const bool scaled = shown != full;
    // A 400x300 picture fitted at 400x300 on a ratio-2 screen has device size 800x600: neither the
    // full size nor scaled, so it is drawn sharp.
    const Drawing drawing = device == full ? Drawing::one_to_one
                            : scaled       ? Drawing::smooth
                                           : Drawing::sharp;
    fitted_ = true;
    // Zoom is worked out per axis, since rounding the device size can change the two ratios
    // differently.
    _set_level(device, double(device.width()) / full.width(), double(device.height()) / full.height(), _drawn(drawing));
}

void ImageView::show_zoomed(double factor) {
    if (picture_.isNull()) return;
    const QSize device = (QSizeF(_full_size()) * factor).toSize().expandedTo(QSize(1, 1));
    const Drawing drawing = factor == 1 ? Drawing::one_to_one : factor < 1 ? Drawing::smooth : Drawing::sharp;
    fitted_ = false;
    _set_level(device, factor, factor, _drawn(drawing));
}

void ImageView::set_transparency_background(TransparencyBackground background) {
    if (background == background_) return;
    background_ = background;
    update();
}

void ImageView::clear_picture() {
    picture_ = QImage();
    stand_in_ = QSize();
    _forget_level();
    fitted_ = false;
    _is_panning = false;
    unsetCursor();
    updateGeometry();
    update();
    Q_EMIT zoomChanged();
}

void ImageView::_set_level(QSize shown, double zoom_x, double zoom_y, Drawing drawing) {
    // An unchanged size and mode with a made level keeps that level, so repeating the same fit
    // remakes nothing.
    const bool same_level = shown == shown_ && drawing == drawing_ && levels_.is_made();
    if (!same_level) _forget_level();
    shown_ = shown;
    zoom_x_ = zoom_x;
    zoom_y_ = zoom_y;
    drawing_ = drawing;
    if (!same_level) _make_level();
    updateGeometry();
    _update_cursor();
    update();
    Q_EMIT zoomChanged();
}

void ImageView::_make_level() {
    if (drawing_ != Drawing::smooth) return;
    // A close look at a stand-in: Qt's filtering enlarges what is exposed.
    levels_.make_smooth(picture_, shown_, !is_stand_in());
}

void ImageView::_forget_level() {
    // shown_ is emptied so that a following _set_level sees a change of size and makes the level
    // again.
    levels_.forget();
    shown_ = QSize();
}

QSize ImageView::shown_size() const {
    if (picture_.isNull()) return QSize();
    return ceil_size(QSizeF(shown_) / devicePixelRatioF());
}

QSize ImageView::sizeHint() const { return picture_.isNull() ? QLabel::sizeHint() : shown_size(); }

QSize ImageView::minimumSizeHint() const { return picture_.isNull() ? QLabel::minimumSizeHint() : shown_size(); }

// The picture's top-left corner in device pixels: centred while it is
// smaller than the widget, as the label centres its text.
QPoint ImageView::_origin() const {
    const double ratio = devicePixelRatioF();
    const QSize device(int(std::floor(width() * ratio)), int(std::floor(height() * ratio)));
    // Integer halving centres the picture; on an axis where it is larger than the widget it starts
    // at 0.
    return QPoint(std::max(0, (device.width() - shown_.width()) / 2), std::max(0, (device.height() - shown_.height()) / 2));
}

QPointF ImageView::image_point_at(QPointF view_point) const {
    // Example: ratio 2, origin (100, 50), zoom 0.5: view point (60, 40) is device (120, 80), less
    // the origin (20, 30), so image point (40, 60).
    const QPointF device = view_point * devicePixelRatioF() - QPointF(_origin());
    return QPointF(device.x() / zoom_x_, device.y() / zoom_y_);
}

QPointF ImageView::view_point_of(QPointF image_point) const {
    const QPointF device = QPointF(_origin()) + QPointF(image_point.x() * zoom_x_, image_point.y() * zoom_y_);
    return device / devicePixelRatioF();
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    // From here on the painter's units are device pixels.
    painter.scale(1 / ratio, 1 / ratio);
    // The exposed rectangle is scaled to device pixels, rounded outward and cut to the picture;
    // outside that nothing is drawn.
    const QRectF exposed(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio);
    const QRect picture(_origin(), shown_);
    const QRect area = exposed.toAlignedRect() & picture;
    if (area.isEmpty()) return;
    // The background is painted first so that transparent pixels of the picture, drawn over it,
    // let it show.
    if (picture_.hasAlphaChannel()) paint_transparency_background(painter, area, picture.topLeft(), background_, ratio);
    switch (drawing_) {
    case Drawing::one_to_one:
        painter.drawImage(area.topLeft(), picture_, area.translated(-picture.topLeft()));
        break;
    case Drawing::smooth:
        // A level held as one whole image is drawn from directly; otherwise the area is drawn from
        // tiles.
        if (!levels_.whole().isNull()) {
            painter.drawImage(area.topLeft(), levels_.whole(), area.translated(-picture.topLeft()));
            break;
        }
        _draw_tiled(painter, area);
        break;
    case Drawing::sharp:
        if (changing_) {
            _draw_sharp(painter, area);
            break;
        }
        _draw_tiled(painter, area);
        break;
    }
}

void ImageView::_draw_tiled(QPainter& painter, const QRect& area) {
    const QPoint origin = _origin();
    // Without a scaler in the level, Qt's smooth transform scales the whole picture into its
    // rectangle.
    if (drawing_ == Drawing::smooth && !levels_.has_scaler()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(origin, shown_), picture_);
        return;
    }
    const bool sharp = drawing_ == Drawing::sharp;
    draw_tiles(painter, area, origin, shown_, levels_, sharp, [&](const QRect& region) {
        // Sharp tiles are enlarged from picture_ at the zoom; smooth ones come from the level.
        return sharp ? enlarged_region(picture_, zoom_x_, zoom_y_, region) : levels_.smooth_region(region);
    });
}

void ImageView::_draw_sharp(QPainter& painter, const QRect& area) const {
    const QPoint origin = _origin();
    // The clip is saved and restored so that it does not hold for painting after this.
    painter.save();
    painter.setClipRect(area);
    draw_enlarged(painter, picture_, zoom_x_, zoom_y_, area.translated(-origin), origin);
    painter.restore();
}
