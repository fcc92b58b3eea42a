#pragma once

#include "imaging/RasterImage.h"

#include <QByteArray>

// Windows bitmaps. "L" is written as 8-bit grey (a grey palette) and "RGB"
// as 24-bit, both by Qt's BMP writer. Qt's writer has no alpha, so "RGBA"
// and "LA" are written here as 32-bit BI_BITFIELDS bitmaps with a
// BITMAPV4HEADER whose alpha mask says the fourth byte is alpha (grey
// spread over the colour channels), which Qt's reader and the usual viewers
// take as transparency. Other modes are refused with "cannot write mode
// {mode} as BMP". The resolution goes into the pixels-per-metre fields.
// Throws ImagingError.
QByteArray encode_bmp(const RasterImage& image, const Resolution& dpi);
