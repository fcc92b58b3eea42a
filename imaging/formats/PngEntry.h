#pragma once

// Private to imaging/: the PNG pictures that ICO and ICNS files hold as
// entries, decoded the way a PNG file is.

#include "imaging/RasterImage.h"

#include "imaging/formats/PngChunks.h"

#include <QByteArray>

// Decodes a PNG held in memory through libvips, as PNG files are decoded:
// chunks that claim more than the picture holds refused first, then the
// size checked against the pixel limit and the memory budget from the
// header, before any pixel is decoded; damaged data refused; the pixels
// wholly in memory, decoded once. The result has the modes icon frames
// have always had, which icon files can be saved in again: 8-bit samples
// (16-bit ones are reduced), and grey with alpha spread over RGBA. No
// source format, no metadata. Throws ImagingError with the cause.
RasterImage decode_png_entry(const QByteArray& bytes);
