/*
 * Converts the image to display RGB first, then makes a pixmap of that.
 */
#include "document/DisplayPixmap.h"

#include "imaging/DisplayConversion.h"

QPixmap make_display_pixmap(const RasterImage& image) { return QPixmap::fromImage(to_display_rgb(image)); }
