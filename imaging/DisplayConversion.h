#pragma once

#include "imaging/DisplayColour.h"
#include "imaging/RasterImage.h"

#include <QImage>

// The image as packed 8-bit RGB (Format_RGB888, stride width × 3) for a
// screen of `colour`: the colour through lcms2 from the embedded profile to
// the display profile; a picture without a usable profile is sRGB, through
// libvips's conversion (CMYK by libvips's default CMYK profile, 16-bit
// scaled down, float colour as linear light). With colour management off,
// libvips's conversion alone, as if every file held sRGB. Composited over white through its alpha at any depth
// ("RGBA", "RGBA;16", "RGBA;F", "CMYKA" ...), except grey's: "LA" shows its
// grey alone. A picture of more bands than that shows its first three as
// RGB, a 2-band one without alpha its first as grey; every band stays in
// the image. Never changes `image`. Throws ImagingError.
QImage to_display_rgb(const RasterImage& image, const DisplayColour& colour = display_colour());


// The same pixels in the layout a QPixmap keeps for an opaque picture,
// Format_RGB32 (0xffRRGGBB in native byte order, stride width × 4), so that
// QPixmap::fromImage adopts them as they are instead of converting them:
// libvips writes that layout itself, straight into the QImage's memory.
// The values are exactly those of to_display_rgb(). Throws ImagingError.
QImage to_display_rgb32(const RasterImage& image, const DisplayColour& colour = display_colour());
