#pragma once

// Private to imaging/: the pictures that ICO and ICNS files store, one per
// icon size, each a PNG encoded by libvips.

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <QList>
#include <vector>
#include <vips/vips8>

// The modes an icon entry can be made from without losing anything the user
// sees: "L", "LA", "RGB" and "RGBA" (8-bit). Grey is spread over the three
// colour channels and an image without alpha becomes opaque, because every
// entry is 32-bit RGBA.
bool icon_accepts_mode(const QString& mode);

// `image` fitted into a `side` × `side` square with its aspect ratio kept
// (Lanczos, enlarging as well as shrinking) and centred on a transparent
// square, as 8-bit RGBA. An image that already is that square is used
// unscaled, so its pixels are stored exactly.
vips::VImage icon_square(const RasterImage& image, int side);

// icon_square() for each of `sides`, in the same order. Each picture is
// resampled from the smallest one already made that is still at least as
// large, so with the sides largest first a photo is shrunk in full only
// once and every smaller entry comes from the entry above it.
std::vector<vips::VImage> icon_squares(const RasterImage& image, const QList<int>& sides);

// `square` as PNG bytes. The ICC profile stays with the pixels it
// describes; the EXIF block (and the orientation it could claim) does not
// belong inside an icon and is left out. The resolution is always 72 dpi:
// icon files carry none of their own.
QByteArray icon_png(const vips::VImage& square);
