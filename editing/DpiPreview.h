#pragma once

#include "imaging/RasterImage.h"

#include <QSize>
#include <QString>

// The arithmetic and texts of the DPI dialog, apart from any widget.
// "Rounded" is to the nearest integer with ties to even.

// A current resolution the arithmetic can divide by: a value of 0 (a file
// may declare it) or otherwise unusable is taken as 72.
double usable_dpi(double current);

// Where a resolution field starts: the current value rounded, 72 for a
// current value of 0, kept within 1 to 5000.
int dpi_field_start(double current);

// "Current: {w}×{h} pixels at {x}×{y} DPI", the resolution rounded as it is
// (0 stays 0).
QString dpi_info_text(QSize image, Resolution current);

// The pixel size that keeps the print size when the resolution becomes
// x × y: each side over its usable current resolution times the new one,
// rounded. A side beyond an int is held at INT_MAX, never wrapped.
QSize resampled_size(QSize image, Resolution current, int x, int y);

// Why that size cannot be made, for the preview: "exceeds the
// 100-megapixel limit" or "exceeds the longest side of 10000000 pixels";
// empty when it can.
QString resampled_size_refusal(QSize image, Resolution current, int x, int y);

// The rich-text preview of the outcome, with or without resampling; print
// sizes in inches to two decimals.
QString dpi_preview_text(QSize image, Resolution current, int x, int y, bool resample);
