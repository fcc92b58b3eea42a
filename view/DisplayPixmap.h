#pragma once

#include "imaging/RasterImage.h"

#include <QPixmap>

// The full-resolution display bitmap of `image`: 8-bit RGB, with the alpha
// of an image with transparency kept (premultiplied) so that the view and the crop
// preview paint the chosen transparency background under it; over white it
// is the picture composited over white. Throws ImagingError when the image
// cannot be converted.
QPixmap make_display_pixmap(const RasterImage& image);
