#pragma once

// Private to imaging/: the resolution a decoded file itself declares.

#include "imaging/RasterImage.h"

#include <QString>
#include <optional>
#include <vips/vips8>

// The resolution the file at `path` declares, read from `header` (its
// libvips load, of `format`) or, for PNG, from the file; none when the file
// declares none. libvips fills in numbers of its own where a file has none
// (72 dpi for PNG and JPEG, 1 pixel per millimetre elsewhere) and reads
// aspect-only values as if they were a resolution; neither may become
// the image's "dpi", which Save would then write into every copy.
std::optional<Resolution> declared_resolution(const vips::VImage& header, const QString& format, const QString& path);

// A PNG's pHYs chunk in pixels per metre, as dots per inch; none without a
// pHYs chunk before the image data or with one that gives only the aspect
// ratio.
std::optional<Resolution> png_declared_resolution(const QString& path);
