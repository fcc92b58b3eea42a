#pragma once

#include "imaging/RasterImage.h"

#include <QPixmap>

// The full-resolution display bitmap of `image`: 8-bit RGB, alpha composited
// over white. Throws ImagingError when the image cannot be converted.
QPixmap make_display_pixmap(const RasterImage& image);
