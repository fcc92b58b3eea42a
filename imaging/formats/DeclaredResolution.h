#pragma once

// Private to imaging/: the resolution a decoded file itself declares.

#include "imaging/RasterImage.h"
#include "imaging/formats/PngDeclaredResolution.h"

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
