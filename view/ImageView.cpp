#include "view/ImageView.h"

#include "imaging/DisplayScaler.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <iostream>

namespace {

// Smooth levels are computed and kept in tiles of this many device pixels
// a side: scrolling then computes only the strip that comes into view.
constexpr int TILE = 256;

// Smooth levels up to this size are made whole in one go; larger ones (a
// close look at a large photo) tile by tile as they come into view.
constexpr qint64 WHOLE_LEVEL_PIXELS = 4'000'000;

// Enlarged tiles are kept for this many views' worth, whatever the zoom.
constexpr int SHARP_VIEWS_KEPT = 2;

// One wheel notch, in eighths of a degree.
constexpr int NOTCH = 120;

// How much pinch (the sum of the gesture's scale changes) makes one step.
constexpr double PINCH_STEP = 0.25;

quint64 tile_key(int column, int row) { return (quint64(quint32(column)) << 32) | quint32(row); }

QSize ceil_size(QSizeF size) { return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))); }

}  // namespace

ImageView::ImageView(QWidget* parent) : QLabel(parent) {}

ImageView::~ImageView() = default;

namespace {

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

bool ImageView::replace_picture(const QPixmap& picture) {
    QImage image = view_picture(picture);
    if (picture_.isNull() || image.size() != picture_.size()) return false;
    picture_ = std::move(image);
    changing_ = true;
    const QSize shown = shown_;
    _forget_level();
    shown_ = shown;
    _make_level();
    update();
    return true;
}

void ImageView::show_fitted(const QPixmap& picture, QSize shown) {
    picture_ = view_picture(picture);
    changing_ = false;
    // A new picture: nothing made from the one before may be shown again,
    // even when an edit (a flip) kept its size.
    _forget_level();
    setText(QString());
    const double ratio = devicePixelRatioF();
    // Drawn at the screen's own resolution: on a scale-2 screen a fitted
    // photo gets four times the detail, not its logical size doubled up.
    const QSize device = (QSizeF(shown) * ratio).toSize().expandedTo(QSize(1, 1));
    const bool scaled = shown != picture_.size();
    const Drawing drawing = device == picture_.size() ? Drawing::one_to_one
                            : scaled                  ? Drawing::smooth
                                                      : Drawing::sharp;
    fitted_ = true;
    _set_level(device, double(device.width()) / picture_.width(), double(device.height()) / picture_.height(), drawing);
}

void ImageView::show_zoomed(double factor) {
    if (picture_.isNull()) return;
    const QSize device = (QSizeF(picture_.size()) * factor).toSize().expandedTo(QSize(1, 1));
    const Drawing drawing = factor == 1 ? Drawing::one_to_one : factor < 1 ? Drawing::smooth : Drawing::sharp;
    fitted_ = false;
    _set_level(device, factor, factor, drawing);
}

void ImageView::set_transparency_background(TransparencyBackground background) {
    if (background == background_) return;
    background_ = background;
    update();
}

void ImageView::clear_picture() {
    picture_ = QImage();
    _forget_level();
    fitted_ = false;
    _is_panning = false;
    unsetCursor();
    updateGeometry();
    update();
    Q_EMIT zoomChanged();
}

void ImageView::_set_level(QSize shown, double zoom_x, double zoom_y, Drawing drawing) {
    const bool same_level = shown == shown_ && drawing == drawing_ && (scaler_ || !level_.isNull());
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
    if (qint64(shown_.width()) * shown_.height() <= WHOLE_LEVEL_PIXELS) {
        // One pass over the picture with Qt's area-averaging scaler; the
        // level is then drawn as it is.
        level_ = picture_.scaled(shown_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return;
    }
    try {
        scaler_ = std::make_unique<DisplayScaler>(picture_, shown_);
    } catch (const std::exception& error) {
        // Drawn with Qt's filtering instead; the picture still shows.
        std::cout << "Display update error: " << error.what() << std::endl;
    }
}

void ImageView::_forget_level() {
    level_ = QImage();
    scaler_.reset();
    tiles_.clear();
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
    return QPoint(std::max(0, (device.width() - shown_.width()) / 2), std::max(0, (device.height() - shown_.height()) / 2));
}

QPointF ImageView::image_point_at(QPointF view_point) const {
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
    const QRectF exposed(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio);
    const QRect picture(_origin(), shown_);
    const QRect area = exposed.toAlignedRect() & picture;
    if (area.isEmpty()) return;
    if (picture_.hasAlphaChannel()) paint_transparency_background(painter, area, picture.topLeft(), background_, ratio);
    switch (drawing_) {
    case Drawing::one_to_one:
        painter.drawImage(area.topLeft(), picture_, area.translated(-picture.topLeft()));
        break;
    case Drawing::smooth:
        if (!level_.isNull()) {
            painter.drawImage(area.topLeft(), level_, area.translated(-picture.topLeft()));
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
    const QRect local = area.translated(-origin);
    const int first_column = local.left() / TILE;
    const int last_column = local.right() / TILE;
    const int first_row = local.top() / TILE;
    const int last_row = local.bottom() / TILE;
    if (drawing_ == Drawing::smooth && !scaler_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(origin, shown_), picture_);
        return;
    }
    QRect missing;
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            if (!tiles_.contains(tile_key(column, row))) missing |= QRect(column * TILE, row * TILE, TILE, TILE);
        }
    }
    if (!missing.isEmpty()) {
        // A close zoom could scroll through more tiles than the picture
        // has pixels; the cache stays a few views' worth.
        const qsizetype needed = (missing.width() / TILE) * (missing.height() / TILE);
        const qsizetype per_view = qsizetype(area.width() / TILE + 2) * (area.height() / TILE + 2);
        if (drawing_ == Drawing::sharp && tiles_.size() + needed > SHARP_VIEWS_KEPT * per_view) tiles_.clear();
        missing = missing & QRect(QPoint(0, 0), shown_);
        const QImage made = drawing_ == Drawing::smooth ? _smooth_region(missing) : _sharp_region(missing);
        if (made.isNull()) return;
        for (int row = missing.top() / TILE; row <= missing.bottom() / TILE; ++row) {
            for (int column = missing.left() / TILE; column <= missing.right() / TILE; ++column) {
                const QRect tile = QRect(column * TILE, row * TILE, TILE, TILE) & missing;
                if (!tile.isEmpty()) tiles_.insert(tile_key(column, row), made.copy(tile.translated(-missing.topLeft())));
            }
        }
    }
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            const auto tile = tiles_.constFind(tile_key(column, row));
            if (tile != tiles_.constEnd()) painter.drawImage(origin + QPoint(column * TILE, row * TILE), *tile);
        }
    }
}

// libvips works the region out on its threads, pixel for pixel as it would
// in the whole scaled picture.
QImage ImageView::_smooth_region(const QRect& region) const {
    try {
        return scaler_->region(region);
    } catch (const std::exception& error) {
        std::cout << "Display update error: " << error.what() << std::endl;
        return QImage();
    }
}

namespace {

// The pixels of `picture` that reach into `region` (device pixels from the
// picture's corner, `zoom_x` × `zoom_y` of them an image pixel), whole, each
// enlarged to a square of its own colour, with the picture's corner at
// `corner` on `painter`.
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

}  // namespace

void ImageView::_draw_sharp(QPainter& painter, const QRect& area) const {
    const QPoint origin = _origin();
    painter.save();
    painter.setClipRect(area);
    draw_enlarged(painter, picture_, zoom_x_, zoom_y_, area.translated(-origin), origin);
    painter.restore();
}

QImage ImageView::_sharp_region(const QRect& region) const {
    QImage made(region.size(), picture_.format());
    if (made.isNull()) return made;
    made.fill(picture_.hasAlphaChannel() ? Qt::transparent : Qt::black);
    QPainter painter(&made);
    draw_enlarged(painter, picture_, zoom_x_, zoom_y_, region, -region.topLeft());
    return made;
}

QAbstractScrollArea* ImageView::_scroll_area() const {
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area;
    }
    return nullptr;
}

bool ImageView::_is_pannable() const {
    const QAbstractScrollArea* area = _scroll_area();
    return has_picture() && area &&
           (area->horizontalScrollBar()->maximum() > 0 || area->verticalScrollBar()->maximum() > 0 ||
            shown_size().width() > area->viewport()->width() || shown_size().height() > area->viewport()->height());
}

void ImageView::_update_cursor() {
    if (_is_panning) setCursor(Qt::ClosedHandCursor);
    else if (_is_pannable()) setCursor(Qt::OpenHandCursor);
    else unsetCursor();
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _update_cursor();
}

bool ImageView::event(QEvent* event) {
    if (event->type() == QEvent::Enter) _update_cursor();
    if (event->type() == QEvent::NativeGesture && has_picture()) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) pinch_ = 0;
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            pinch_ += gesture->value();
            const int steps = int(pinch_ / PINCH_STEP);
            pinch_ -= steps * PINCH_STEP;
            if (steps != 0) Q_EMIT zoomStepsRequested(steps, gesture->position());
            return true;
        }
    }
    return QLabel::event(event);
}

void ImageView::wheelEvent(QWheelEvent* event) {
    // The plain wheel is the scroll area's: it scrolls.
    if (!has_picture() || !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A turn the other way starts counting afresh.
    if ((delta > 0) != (wheel_delta_ > 0)) wheel_delta_ = 0;
    wheel_delta_ += delta;
    const int steps = wheel_delta_ / NOTCH;
    wheel_delta_ -= steps * NOTCH;
    // From the screen position: Qt hands the widget its position rounded to
    // whole logical pixels, but on a scale-2 screen the pointer sits on
    // half ones, and the point under it must stay to the device pixel.
    if (steps != 0) Q_EMIT zoomStepsRequested(steps, mapFromGlobal(event->globalPosition()));
    event->accept();
}

void ImageView::keyPressEvent(QKeyEvent* event) {
    QAbstractScrollArea* area = _scroll_area();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool by_page = modifiers == Qt::ControlModifier;
    if (!area || !has_picture() || (modifiers != Qt::NoModifier && !by_page)) {
        QLabel::keyPressEvent(event);
        return;
    }
    QScrollBar* bar = nullptr;
    bool forward = true;
    switch (event->key()) {
    case Qt::Key_Left: bar = area->horizontalScrollBar(); forward = false; break;
    case Qt::Key_Right: bar = area->horizontalScrollBar(); break;
    case Qt::Key_Up: bar = area->verticalScrollBar(); forward = false; break;
    case Qt::Key_Down: bar = area->verticalScrollBar(); break;
    default: QLabel::keyPressEvent(event); return;
    }
    const QAbstractSlider::SliderAction action =
        by_page ? (forward ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub)
                : (forward ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(action);
    event->accept();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _is_pannable()) {
        _is_panning = true;
        pan_from_ = event->globalPosition().toPoint();
        _update_cursor();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    QAbstractScrollArea* area = _scroll_area();
    if (!_is_panning || !area) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // Global positions: the widget itself moves as it scrolls.
    const QPoint now = event->globalPosition().toPoint();
    const QPoint moved = now - pan_from_;
    pan_from_ = now;
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - moved.x());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - moved.y());
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _is_panning) {
        _is_panning = false;
        _update_cursor();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
