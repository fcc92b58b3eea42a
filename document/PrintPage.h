#pragma once

#include "document/PrintPlacement.h"
#include "imaging/RasterImage.h"

#include <QImage>
#include <QString>
#include <optional>

class QPrinter;

// The picture as the display shows it, over white, at full resolution: the
// picture through its colour profile to sRGB (its own numbers with colour
// management off), so that paper and screen agree.
// Throws ImagingError.
QImage printed_picture(const RasterImage& image);

// Prints `picture`, whose pixels are at `dpi`, on one page of `printer`,
// placed as `placement` says within the page's printable area (clipped to
// it). Throws ImagingError with the reason when the printer cannot take it.
void print_picture(QPrinter& printer, const QImage& picture, Resolution dpi, PrintPlacement placement);

// The printable area of `printer`'s page, in inches.
QSizeF printable_inches(const QPrinter& printer);

// The PDF file the print dialog offers: the picture's name with ".pdf"
// beside it, or "untitled.pdf" in `last_directory` for a picture without
// a file.
QString suggested_print_file(const std::optional<QString>& file_path, const QString& last_directory);
