// The picture shown at the window fit after an open or an edit, and kept
// fitted through resizes until a zoom; View ▸ Zoom In, Zoom Out, Actual
// Size, Fit to Window and Full Screen, and the zoom label: ways to look
// closer that never change the document.

#include "app/Quorvane.h"
#include "view/ImageView.h"
#include "view/ViewFit.h"
#include "view/ZoomLadder.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

void Quorvane::update_image_display() {
    // A refit while a first view shows fits its reduced picture.
    if (_first_view) {
        _show_first_view();
        return;
    }
    if (document.current_pixmap.isNull()) return;
    _keep_fitted();
    _follow_current_frames();
    const QPixmap shown = _shown_bitmap();
    const bool icon = document.current_file_path && is_icon_file(*document.current_file_path);
    const QSize target = view_fit_size(shown.size(), scroll_area->size(), icon);
    // A new picture or fit: zoom steps aim afresh.
    _zoom_anchor.reset();
    image_label->show_fitted(shown, target);
    _settle_view();
}

void Quorvane::zoom_in() { _zoom_view(zoom_step(image_label->zoom(), 1), _view_centre()); }

void Quorvane::zoom_out() { _zoom_view(zoom_step(image_label->zoom(), -1), _view_centre()); }

void Quorvane::actual_size() { _zoom_view(1.0, _view_centre()); }

void Quorvane::fit_to_window(bool checked) {
    if (!checked) return;
    if (!image_label->has_picture()) {
        fit_to_window_action->setChecked(false);
        return;
    }
    update_image_display();
}

void Quorvane::_keep_fitted() {
    // However the fit came (an open, a step, an edit, Fit to Window, a
    // first view), the window refits it on every resize until a zoom: Fit
    // to Window shows checked for as long. The caller shows the fit itself.
    const QSignalBlocker quiet(fit_to_window_action);
    fit_to_window_action->setChecked(true);
}

void Quorvane::toggle_full_screen(bool checked) {
    if (checked == isFullScreen()) return;
    setWindowState(checked ? windowState() | Qt::WindowFullScreen : windowState() & ~Qt::WindowFullScreen);
}

void Quorvane::_zoom_steps(int steps, QPointF view_point) {
    _zoom_view(zoom_step(image_label->zoom(), steps), image_label->mapTo(scroll_area->viewport(), view_point));
}

QPointF Quorvane::_view_centre() const { return QPointF(scroll_area->viewport()->rect().center()); }

void Quorvane::_zoom_view(double factor, QPointF anchor) {
    if (!image_label->has_picture()) return;
    fit_to_window_action->setChecked(false);
    QScrollBar* horizontal = scroll_area->horizontalScrollBar();
    QScrollBar* vertical = scroll_area->verticalScrollBar();
    // While the view cannot follow (a picture narrower than the viewport
    // stays centred), the point under the pointer slides away from it. The
    // next step at the same place, with the view as that step left it,
    // keeps the point first aimed at, so the view brings it back under the
    // pointer as soon as it can scroll.
    const bool same_place = _zoom_anchor && _zoom_anchor->viewport_point == anchor &&
                            _zoom_anchor->zoom == image_label->zoom() &&
                            _zoom_anchor->scroll == QPoint(horizontal->value(), vertical->value());
    const QPointF fixed = same_place ? _zoom_anchor->image_point
                                     : image_label->image_point_at(image_label->mapFrom(scroll_area->viewport(), anchor));
    image_label->show_zoomed(factor);
    _settle_view();
    // Once the view is larger than the viewport its left edge sits at minus
    // the scroll value; a smaller one fills the viewport and cannot scroll.
    const QPointF moved = image_label->view_point_of(fixed) - anchor;
    horizontal->setValue(qRound(moved.x()));
    vertical->setValue(qRound(moved.y()));
    _zoom_anchor = ZoomAnchor{anchor, fixed, image_label->zoom(), QPoint(horizontal->value(), vertical->value())};
}

void Quorvane::_settle_view() {
    // The scroll area sizes its widget on a posted layout request and shows
    // or hides its scroll bars in a queued call; scrolling to a point needs
    // both done now. Showing a scroll bar narrows the viewport, which can
    // call for the other one, hence the second round.
    for (int round = 0; round < 2; ++round) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll_area, &request);
        QCoreApplication::sendPostedEvents(scroll_area, QEvent::MetaCall);
    }
}

void Quorvane::_update_zoom_label() {
    zoom_label->setText(image_label->has_picture() ? zoom_text(image_label->zoom(), image_label->is_fitted())
                                                   : QString());
}

bool Quorvane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_area && event->type() == QEvent::Resize && fit_to_window_action->isChecked()) {
        fit_to_window(true);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Quorvane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && full_screen_action) {
        const QSignalBlocker quiet(full_screen_action);
        full_screen_action->setChecked(isFullScreen());
        _update_escape_key();
    }
    QMainWindow::changeEvent(event);
}
