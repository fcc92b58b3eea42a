#pragma once

#include "view/TransparencyBackground.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// Shows a picture scaled to fit, darkens everything outside the crop
// rectangle and lets the user change it with eight handles or move it by
// dragging inside. The rectangle is kept in the picture's own pixels, so the
// on-screen scale never leaks into what the owner reads back.
class CropWidget : public QWidget {
    Q_OBJECT

public:
    explicit CropWidget(const QPixmap& pixmap, QWidget* parent = nullptr);

    // The crop rectangle on screen, relative to the picture's top-left corner.
    QRect get_display_rect() const;
    // Takes a rectangle relative to the picture's corner back into picture pixels.
    void set_crop_from_display(const QRect& rect);
    void scale_image_to_fit();

    QSize sizeHint() const override;

    // What shows through the picture's transparent pixels, as in the main
    // view.
    TransparencyBackground transparency_background = TransparencyBackground::white;

    QPixmap original_pixmap;
    QPixmap display_pixmap;
    double scale_factor = 1.0;
    QRect crop_rect;
    int handle_size = 10;
    // One of "tl", "tr", "bl", "br", "top", "bottom", "left", "right", "move".
    std::optional<QString> dragging;
    std::optional<QPoint> drag_start_pos;
    std::optional<QRect> drag_start_rect;
    bool _is_resizing = false;

Q_SIGNALS:
    void cropChanged(QRect rect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _draw_handle(QPainter& painter, const QPoint& center) const;
    std::optional<QString> _get_handle_at_pos(const QPoint& pos) const;
    static bool _point_near(const QPoint& p1, const QPoint& p2, int threshold);

    // The picture as drawn, in logical pixels; `display_pixmap` holds it
    // in device pixels.
    QSize _shown_size() const;
    // Where the picture's top-left corner sits inside the widget.
    QPoint _picture_offset() const;
    // The crop rectangle in widget coordinates.
    QRect _screen_crop_rect() const;
    // The crop for a drag of `handle` that puts the on-screen rectangle at
    // `shown` (relative to the picture's corner), worked out from the crop
    // at the press: edges the handle does not move keep their picture
    // values exactly.
    QRect _crop_after_drag(const QString& handle, const QRect& shown) const;

    // `crop_rect` at the press: on a shrunk picture one screen pixel spans
    // several picture pixels, so the screen rectangle alone cannot tell
    // where the untouched edges were.
    std::optional<QRect> _drag_start_crop;
};
