#pragma once

#include "view/TransparencyBackground.h"
#include "view/ZoomLevelCache.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

class QAbstractScrollArea;

// The widget inside the main window's scroll area that shows the display
// bitmap, or the placeholder text when there is none. It is a label so the
// placeholder keeps the label's text and look; the picture it draws itself,
// at the window fit or at a zoom factor, in device pixels: only the part
// that is exposed, smoothly at or below 100 %, as sharp squares above it,
// so memory never grows with the zoom.
class ImageView : public QLabel {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // Shows `picture` at `shown` (logical pixels), the size the window fit
    // chose: smoothly scaled when that differs from the picture's own size,
    // otherwise one image pixel per logical pixel.
    void show_fitted(const QPixmap& picture, QSize shown);
    // Another picture of the current one's size in its place (the next frame
    // of an animation), at the same zoom and scroll; false, with nothing
    // changed, when the sizes differ.
    bool replace_picture(const QPixmap& picture);
    // Shows the current picture at `factor` device pixels per image pixel.
    void show_zoomed(double factor);
    // `preview`, a reduced picture, standing for a picture of `full` pixels
    // until that comes: sizes, zoom and image points are the full
    // picture's, the preview drawn scaled to them.
    void show_stand_in(const QPixmap& preview, QSize full, QSize shown);
    // The full picture in the stand-in's place, at the same zoom and
    // scroll; false, with nothing changed, when there is no stand-in of
    // its size.
    bool replace_stand_in(const QPixmap& picture);
    bool is_stand_in() const { return stand_in_.isValid(); }
    // Back to the placeholder: no picture, nothing cached.
    void clear_picture();

    // What shows through transparent pixels; only the screen changes.
    void set_transparency_background(TransparencyBackground background);
    TransparencyBackground transparency_background() const { return background_; }

    bool has_picture() const { return !picture_.isNull(); }
    // The bitmap shown (the stand-in's preview during a first view).
    const QImage& picture() const { return picture_; }
    QSize picture_size() const { return _full_size(); }
    bool is_fitted() const { return fitted_; }
    // Device pixels per image pixel across the picture.
    double zoom() const { return zoom_x_; }
    // The picture as drawn, in logical and in device pixels.
    QSize shown_size() const;
    QSize shown_device_size() const { return shown_; }

    // Where a point of this widget (logical pixels) falls on the image, in
    // image pixels, and back.
    QPointF image_point_at(QPointF view_point) const;
    QPointF view_point_of(QPointF image_point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void zoomChanged();
    // Ctrl + wheel or a pinch asks for `steps` zoom steps (up when
    // positive) around `view_point`.
    void zoomStepsRequested(int steps, QPointF view_point);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The arrow keys scroll a picture larger than the viewport, by a step,
    // or with Ctrl by a page.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drawing { one_to_one, smooth, sharp };

    QSize _full_size() const { return is_stand_in() ? stand_in_ : picture_.size(); }
    // A stand-in is always drawn smooth; the full picture then takes the
    // drawing its level calls for.
    Drawing _drawn(Drawing full);

    // The fit of `shown` (logical pixels) for the picture now in `picture_`.
    void _show_fitted(QSize shown);
    void _set_level(QSize shown, double zoom_x, double zoom_y, Drawing drawing);
    void _forget_level();
    // The smooth level of `shown_` for the current picture, when it needs one.
    void _make_level();
    QPoint _origin() const;
    // Draws the area (device pixels) from tiles of the level, making the
    // missing ones in one go.
    void _draw_tiled(QPainter& painter, const QRect& area);
    // Enlarged straight from the picture: for a picture that changes from
    // frame to frame, where tiles would be made for one paint only.
    void _draw_sharp(QPainter& painter, const QRect& area) const;
    QAbstractScrollArea* _scroll_area() const;
    bool _is_pannable() const;
    void _update_cursor();

    QImage picture_;  // Format_RGB32, or Format_ARGB32_Premultiplied with transparency
    TransparencyBackground background_ = TransparencyBackground::white;
    QSize shown_;
    double zoom_x_ = 1;
    double zoom_y_ = 1;
    Drawing drawing_ = Drawing::one_to_one;
    bool fitted_ = false;
    // The full picture's size while `picture_` is a reduced stand-in for it.
    QSize stand_in_;
    Drawing full_drawing_ = Drawing::one_to_one;
    // The picture is one frame of several shown in turn.
    bool changing_ = false;
    // The current level, worked out tile by tile as tiles come into view:
    // smoothly scaled, or enlarged into sharp squares.
    ZoomLevelCache levels_;
    int wheel_delta_ = 0;
    double pinch_ = 0;
    bool _is_panning = false;
    QPoint pan_from_;
};
