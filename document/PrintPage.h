#pragma once

#include "document/PrintPlacement.h"
#include "imaging/RasterImage.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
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

// The same for `count` pictures, one a page, each placed on its own page as
// `placement` says; `picture(i)` makes the i-th only when its page comes,
// so that one bitmap at a time is held. Throws what `picture` throws.
void print_pictures(QPrinter& printer, int count, const std::function<QImage(int)>& picture, Resolution dpi,
                    PrintPlacement placement);

// The frames (0-based) of a picture of `frame_count` frames that the print
// range chosen in `printer`'s dialog asks for: all of them, the one shown,
// or the pages of a range (numbered from 1).
QList<int> frames_to_print(const QPrinter& printer, int frame_count, int shown_frame);

// The PDF file the print dialog offers: the picture's name with ".pdf"
// beside it, or "untitled.pdf" in `last_directory` for a picture without
// a file.
QString suggested_print_file(const std::optional<QString>& file_path, const QString& last_directory);

// The printable area of `printer`'s page, in inches.
QSizeF printable_inches(const QPrinter& printer);
