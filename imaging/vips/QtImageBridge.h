#pragma once

#include "imaging/RasterImage.h"

#include <QImage>

// Moves pixels between Qt's QImage and RasterImage, for the formats Qt's
// image plugins read and write (BMP, ICO, ICNS).

// Grey images become "L" (or "I;16"), images with an alpha channel "RGBA",
// everything else "RGB". No source format, no metadata.
RasterImage raster_from_qimage(const QImage& image);

// "L", "LA", "RGB" and "RGBA" 8-bit images as the matching QImage format
// (Grayscale8, RGBA8888 for both alpha modes, RGB888). Other modes are
// refused with a message naming the mode and `purpose`.
QImage qimage_from_raster(const RasterImage& image, const QString& purpose);
