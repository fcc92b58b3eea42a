#include "view/DisplayPixmap.h"

#include "imaging/DisplayAlpha.h"

// The bitmap arrives in the pixmap's own layout and is handed over by move,
// so the pixmap keeps libvips's buffer instead of converting a copy.
QPixmap make_display_pixmap(const RasterImage& image) { return QPixmap::fromImage(to_display_with_alpha(image)); }
