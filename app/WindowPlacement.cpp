/*
 * Fits a window's client rectangle into a screen area so that its frame fits there too, and finds
 * the frame's size. The margins from window_frame_margins are what fit_window_geometry takes as
 * `frame`.
 */
#include "app/WindowPlacement.h"

#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

QRect fit_window_geometry(const QRect& wanted, const QMargins& frame, const QSize& minimum, const QRect& available) {
    const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
    // Client room is the area less the decoration, kept at least 1 × 1 so that a frame larger than
    // the area still leaves a size.
    const QSize room = (available.size() - decoration).expandedTo(QSize(1, 1));
    // Minimum outranks wanted but never the room: with 1000 × 800 available and margins 4, 30, 4,
    // 4, room is 992 × 766, so wanted 1200 × 500 with minimum 300 × 200 becomes 992 × 500.
    const QSize size = wanted.size().boundedTo(room).expandedTo(minimum.boundedTo(room));

    const QSize outer = size + decoration;
    const int left = std::clamp(wanted.x() - frame.left(), available.left(),
                                std::max(available.left(), available.left() + available.width() - outer.width()));
    const int top = std::clamp(wanted.y() - frame.top(), available.top(),
                               std::max(available.top(), available.top() + available.height() - outer.height()));
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

QMargins window_frame_margins(const QWidget& window) {
    // Null margins are taken as "no frame yet" rather than a frameless window.
    if (const QWindow* handle = window.windowHandle(); handle && !handle->frameMargins().isNull()) {
        return handle->frameMargins();
    }
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QMargins(border, title + border, border, border);
}
