#include "editing/CropWidget.h"

#include "view/TileDrawing.h"

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The picture is centred with the odd pixel going right/down; floor rather
// than C++'s truncation keeps that true even while the picture is still
// larger than the widget (before the first rescale).
int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// A drag may never bring two opposite edges closer than this, in screen pixels.
constexpr int MIN_EDGE_GAP = 10;

const QColor OUTLINE_YELLOW(255, 255, 0);

// A picture `full` pixels long is drawn `shown` pixels long; screen pixel p
// (from the picture's edge) shows picture pixels from the first to the last
// of these. Integer arithmetic keeps the picture's border exact: screen
// pixel 0 starts at picture pixel 0 and the last screen pixel ends on the
// last picture pixel.
int first_picture_pixel(int p, int shown, int full) {
    return std::clamp(int(std::int64_t(p) * full / shown), 0, full - 1);
}

int last_picture_pixel(int p, int shown, int full) {
    return std::clamp(int((std::int64_t(p + 1) * full + shown - 1) / shown) - 1, 0, full - 1);
}

// Where a moved rectangle of `length` picture pixels starts: against the
// picture's border when it sits there on screen, otherwise shifted by the
// screen shift in picture pixels; always inside the picture.
int moved_start(int start, int length, int shift, bool at_first, bool at_last, int shown, int full) {
    int moved = start + int(std::lround(double(shift) * full / shown));
    if (at_first) moved = 0;
    if (at_last) moved = full - length;
    return std::clamp(moved, 0, std::max(0, full - length));
}

bool moves_left(const QString& h) { return h == QLatin1String("left") || h == QLatin1String("tl") || h == QLatin1String("bl"); }
bool moves_right(const QString& h) { return h == QLatin1String("right") || h == QLatin1String("tr") || h == QLatin1String("br"); }
bool moves_top(const QString& h) { return h == QLatin1String("top") || h == QLatin1String("tl") || h == QLatin1String("tr"); }
bool moves_bottom(const QString& h) { return h == QLatin1String("bottom") || h == QLatin1String("bl") || h == QLatin1String("br"); }

}  // namespace

CropWidget::CropWidget(const QPixmap& pixmap, QWidget* parent)
    : QWidget(parent),
      original_pixmap(pixmap),
      display_pixmap(pixmap),
      crop_rect(0, 0, pixmap.width(), pixmap.height()) {
    // Moves without a button pressed drive the cursor shape over the handles.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize CropWidget::sizeHint() const {
    return _shown_size();
}

QSize CropWidget::_shown_size() const {
    return display_pixmap.deviceIndependentSize().toSize();
}

QPoint CropWidget::_picture_offset() const {
    const QSize shown = _shown_size();
    return QPoint(floor_half(width() - shown.width()), floor_half(height() - shown.height()));
}

QRect CropWidget::get_display_rect() const {
    // Each component is scaled on its own (not the right edge), so the
    // on-screen size follows the crop size exactly as the inverse below does.
    return QRect(static_cast<int>(crop_rect.x() * scale_factor),
                 static_cast<int>(crop_rect.y() * scale_factor),
                 static_cast<int>(crop_rect.width() * scale_factor),
                 static_cast<int>(crop_rect.height() * scale_factor));
}

QRect CropWidget::_screen_crop_rect() const {
    return get_display_rect().translated(_picture_offset());
}

void CropWidget::set_crop_from_display(const QRect& rect) {
    // A zero scale only happens while the widget has no area at all, and such
    // a widget takes no mouse input; dividing by it would be meaningless.
    if (scale_factor <= 0.0) return;
    crop_rect = QRect(static_cast<int>(rect.x() / scale_factor),
                      static_cast<int>(rect.y() / scale_factor),
                      static_cast<int>(rect.width() / scale_factor),
                      static_cast<int>(rect.height() / scale_factor));
}

void CropWidget::resizeEvent(QResizeEvent* event) {
    // A resize delivered while a rescale is under way (an enclosing scroll
    // area adjusting to us) is dropped: the outer rescale reads the final
    // size anyway, and nesting would resample the picture twice.
    if (_is_resizing) return;
    _is_resizing = true;
    QWidget::resizeEvent(event);
    scale_image_to_fit();
    _is_resizing = false;
}

void CropWidget::scale_image_to_fit() {
    if (original_pixmap.isNull()) return;
    // The only place the picture is resampled: mouse moves and painting reuse
    // this copy, which keeps dragging smooth on very large pictures.
    // Scaled to the screen's own pixels: on a scale-2 screen the preview
    // gets the detail the main view shows, not its logical size doubled up.
    const QSize shown = original_pixmap.size().scaled(size(), Qt::KeepAspectRatio);
    const double ratio = devicePixelRatioF();
    const QSize device = (QSizeF(shown) * ratio).toSize();
    if (device.width() > original_pixmap.width() && !device.isEmpty()) {
        // Enlarged, each picture pixel is a sharp square of its own colour,
        // as the main view draws above 100 %: the pixels are what a crop
        // is counted in.
        QImage picture = original_pixmap.toImage();
        const QImage::Format format =
            picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (picture.format() != format) picture = picture.convertToFormat(format);
        display_pixmap = QPixmap::fromImage(enlarged_region(picture, double(device.width()) / picture.width(),
                                                            double(device.height()) / picture.height(),
                                                            QRect(QPoint(0, 0), device)));
    } else {
        display_pixmap = original_pixmap.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    display_pixmap.setDevicePixelRatio(ratio);
    scale_factor = static_cast<double>(_shown_size().width()) / original_pixmap.width();
    update();
}

void CropWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPoint offset = _picture_offset();
    const int dw = _shown_size().width();
    const int dh = _shown_size().height();
    const int last_column = offset.x() + dw - 1;
    const int last_row = offset.y() + dh - 1;
    const QRect d = _screen_crop_rect();

    if (display_pixmap.hasAlphaChannel()) {
        // Under the picture, in device pixels like the picture itself.
        const double ratio = display_pixmap.devicePixelRatio();
        painter.save();
        painter.scale(1 / ratio, 1 / ratio);
        const QPoint corner = (QPointF(offset) * ratio).toPoint();
        paint_transparency_background(painter, QRect(corner, display_pixmap.size()), corner, transparency_background,
                                      ratio);
        painter.restore();
    }
    painter.drawPixmap(offset, display_pixmap);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    auto shade = [&painter](const QRect& band) {
        if (band.width() > 0 && band.height() > 0) painter.drawRect(band);
    };
    if (d.top() > offset.y()) shade(QRect(offset.x(), offset.y(), dw, d.top() - offset.y()));
    if (d.bottom() < last_row) shade(QRect(offset.x(), d.bottom() + 1, dw, last_row - d.bottom()));
    shade(QRect(offset.x(), d.top(), d.left() - offset.x(), d.height()));
    shade(QRect(d.right() + 1, d.top(), last_column - d.right(), d.height()));

    painter.setPen(QPen(OUTLINE_YELLOW, 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(d);

    painter.setPen(QPen(OUTLINE_YELLOW, 2, Qt::SolidLine));
    painter.setBrush(Qt::white);
    const QPoint center = d.center();
    _draw_handle(painter, d.topLeft());
    _draw_handle(painter, d.topRight());
    _draw_handle(painter, d.bottomLeft());
    _draw_handle(painter, d.bottomRight());
    _draw_handle(painter, QPoint(center.x(), d.top()));
    _draw_handle(painter, QPoint(center.x(), d.bottom()));
    _draw_handle(painter, QPoint(d.left(), center.y()));
    _draw_handle(painter, QPoint(d.right(), center.y()));
}

void CropWidget::_draw_handle(QPainter& painter, const QPoint& center) const {
    const int half = handle_size / 2;
    painter.drawRect(center.x() - half, center.y() - half, handle_size, handle_size);
}

bool CropWidget::_point_near(const QPoint& p1, const QPoint& p2, int threshold) {
    const int dx = p1.x() - p2.x();
    const int dy = p1.y() - p2.y();
    return dx * dx + dy * dy <= threshold * threshold;
}

std::optional<QString> CropWidget::_get_handle_at_pos(const QPoint& pos) const {
    const QRect d = _screen_crop_rect();
    const QPoint center = d.center();
    // Corners come first: on a narrow rectangle a corner and an edge midpoint
    // overlap, and the corner is the more useful grip.
    const std::array<std::pair<const char*, QPoint>, 8> handles{{
        {"tl", d.topLeft()},
        {"tr", d.topRight()},
        {"bl", d.bottomLeft()},
        {"br", d.bottomRight()},
        {"top", QPoint(center.x(), d.top())},
        {"bottom", QPoint(center.x(), d.bottom())},
        {"left", QPoint(d.left(), center.y())},
        {"right", QPoint(d.right(), center.y())},
    }};
    for (const auto& [id, handle_center] : handles) {
        if (_point_near(pos, handle_center, handle_size)) return QString::fromLatin1(id);
    }
    if (d.contains(pos)) return QStringLiteral("move");
    return std::nullopt;
}

void CropWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    dragging = _get_handle_at_pos(pos);
    drag_start_pos = pos;
    drag_start_rect = _screen_crop_rect();
    _drag_start_crop = crop_rect;
}

void CropWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!dragging || !drag_start_pos || !drag_start_rect) {
        const std::optional<QString> handle = _get_handle_at_pos(pos);
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (handle == QLatin1String("tl") || handle == QLatin1String("br")) shape = Qt::SizeFDiagCursor;
        else if (handle == QLatin1String("tr") || handle == QLatin1String("bl")) shape = Qt::SizeBDiagCursor;
        else if (handle == QLatin1String("left") || handle == QLatin1String("right")) shape = Qt::SizeHorCursor;
        else if (handle == QLatin1String("top") || handle == QLatin1String("bottom")) shape = Qt::SizeVerCursor;
        else if (handle == QLatin1String("move")) shape = Qt::SizeAllCursor;
        setCursor(shape);
        return;
    }

    const QPoint offset = _picture_offset();
    const QRect bounds(offset, _shown_size());
    const int last_column = bounds.right();
    const int last_row = bounds.bottom();
    // Always measured from the press, never from the previous step, so a long
    // drag does not pile up rounding and clamping from step to step.
    const int dx = pos.x() - drag_start_pos->x();
    const int dy = pos.y() - drag_start_pos->y();
    const QRect s = *drag_start_rect;
    const QString& handle = *dragging;
    QRect n = s;

    if (moves_left(handle)) n.setLeft(std::min(s.left() + dx, s.right() - MIN_EDGE_GAP));
    if (moves_right(handle)) n.setRight(std::max(s.right() + dx, s.left() + MIN_EDGE_GAP));
    if (moves_top(handle)) n.setTop(std::min(s.top() + dy, s.bottom() - MIN_EDGE_GAP));
    if (moves_bottom(handle)) n.setBottom(std::max(s.bottom() + dy, s.top() + MIN_EDGE_GAP));
    if (handle == QLatin1String("move")) {
        n.translate(dx, dy);
        // Pushed back rather than clipped, so moving never shrinks the crop.
        if (n.left() < offset.x()) n.moveLeft(offset.x());
        if (n.right() > last_column) n.moveRight(last_column);
        if (n.top() < offset.y()) n.moveTop(offset.y());
        if (n.bottom() > last_row) n.moveBottom(last_row);
    }

    n = n.intersected(bounds);
    n.translate(-offset.x(), -offset.y());
    crop_rect = _crop_after_drag(handle, n);
    update();
    Q_EMIT cropChanged(crop_rect);
}

QRect CropWidget::_crop_after_drag(const QString& handle, const QRect& shown) const {
    const int dw = _shown_size().width();
    const int dh = _shown_size().height();
    const int width = original_pixmap.width();
    const int height = original_pixmap.height();
    const QRect start = _drag_start_crop.value_or(crop_rect);
    if (dw <= 0 || dh <= 0 || width <= 0 || height <= 0) return start;

    if (handle == QLatin1String("move")) {
        // The size in picture pixels is what the user chose; a move never
        // changes it, however the screen rounds.
        const QRect pressed = drag_start_rect->translated(-_picture_offset());
        const int x = moved_start(start.x(), start.width(), shown.left() - pressed.left(), shown.left() <= 0,
                                  shown.right() >= dw - 1, dw, width);
        const int y = moved_start(start.y(), start.height(), shown.top() - pressed.top(), shown.top() <= 0,
                                  shown.bottom() >= dh - 1, dh, height);
        return QRect(x, y, start.width(), start.height());
    }

    // A moved edge goes to the picture pixel under it: the first one its
    // screen column shows for a left or top edge, the last one for a right
    // or bottom edge, so the picture's border on screen is its real border.
    QRect crop = start;
    if (moves_left(handle)) crop.setLeft(first_picture_pixel(shown.left(), dw, width));
    if (moves_right(handle)) crop.setRight(last_picture_pixel(shown.right(), dw, width));
    if (moves_top(handle)) crop.setTop(first_picture_pixel(shown.top(), dh, height));
    if (moves_bottom(handle)) crop.setBottom(last_picture_pixel(shown.bottom(), dh, height));
    return crop;
}

void CropWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging.reset();
    drag_start_pos.reset();
    drag_start_rect.reset();
    _drag_start_crop.reset();
}
