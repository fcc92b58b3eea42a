#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where a top-level window goes so that all of it, frame included, lies in
// `available` (a screen's free area, without panels and docks). `wanted` is
// the client geometry asked for, `frame` the window system's decoration
// around it. The wanted size and position are kept where they fit; a window
// too large shrinks to the room there is, though never below `minimum`
// unless the area itself cannot hold that; a window partly outside moves in.
// Returns the client geometry.
QRect fit_window_geometry(const QRect& wanted, const QMargins& frame, const QSize& minimum, const QRect& available);

// The decoration `window` gets or, while the window system has not put one
// around it yet (before it is first mapped), a title bar and borders of the
// size the style gives them.
QMargins window_frame_margins(const QWidget& window);
