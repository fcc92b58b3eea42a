#pragma once

#include <QString>

// Zoom factors are device pixels per image pixel: 1 is one image pixel on
// one pixel of the screen, whatever the screen's scale factor.
inline constexpr double MIN_ZOOM = 0.01;
inline constexpr double MAX_ZOOM = 32.0;

// The factor `steps` steps up (positive) or down (negative) the zoom ladder
// from `factor`, 1 % to 3200 %. A factor between two steps goes to the
// nearest step beyond it; the ends of the ladder are not passed.
double zoom_step(double factor, int steps);

// The status-bar text for a factor: "100%", or "Fit (23%)" while the view
// shows the window fit.
QString zoom_text(double factor, bool fitted);
