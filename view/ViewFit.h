#pragma once

#include <QSize>
#include <QString>

// Icon files (".ico", ".icns", any case) are shown at icon size.
bool is_icon_file(const QString& path);

// The size at which a bitmap of `bitmap` pixels is shown in a scroll area of
// `area`: icon files fitted into 128 × 128 (enlarged or shrunk), anything
// larger than 90% of the area fitted into that, the rest unscaled. The
// aspect ratio is always kept, except that no side is ever below 1 pixel.
QSize view_fit_size(QSize bitmap, QSize area, bool icon_file);

// The most a picture is shown at in a scroll area of `area` before the fit
// shrinks it (logical pixels).
QSize view_fit_bounds(QSize area);
