#pragma once

#include "imaging/RasterImage.h"

#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// How the picture is laid on the printed page.
enum class PrintScaling { FitToPage, ActualSize, ScaleTo };

struct PrintPlacement {
    PrintScaling scaling = PrintScaling::FitToPage;
    // Of the actual size, for ScaleTo.
    int percent = 100;
};

// Fit to page never makes a pixel larger than this many times its actual
// size: a thumbnail stretched over a whole sheet only shows its blocks.
constexpr double MAX_FIT_ENLARGEMENT = 4.0;

struct PrintedArea {
    // In inches from the printable area's top-left corner; it reaches
    // beyond that area where `clipped`.
    QRectF inches;
    bool clipped = false;
};

// Where a picture of `pixels` at `dpi` goes in a printable area of
// `printable` inches: centred, its aspect kept, as large as the area
// allows (up to MAX_FIT_ENLARGEMENT), at its actual size, or at a
// percentage of it.
PrintedArea place_on_page(QSize pixels, Resolution dpi, QSizeF printable, PrintPlacement placement);

// The page's orientation for the picture's shape: landscape for a picture
// wider than tall (in inches, so at its own resolution), else portrait.
QPageLayout::Orientation orientation_for(QSize pixels, Resolution dpi);
