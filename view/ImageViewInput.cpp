// How the view answers the pointer and the keys: panning a picture larger
// than the viewport, Ctrl + wheel and pinches asking for zoom steps, and
// the arrow keys scrolling.

#include "view/ImageView.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// One wheel notch, in eighths of a degree.
constexpr int NOTCH = 120;

// How much pinch (the sum of the gesture's scale changes) makes one step.
constexpr double PINCH_STEP = 0.25;

}  // namespace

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
