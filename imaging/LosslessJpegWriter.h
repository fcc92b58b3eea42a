#pragma once

#include "imaging/RasterImage.h"
#include "imaging/formats/LosslessJpeg.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Writes `image` to `path` by moving the DCT coefficients of the JPEG file
// it came from, when it carries that file and shows exactly its turned and
// cut picture; true when it did. The file keeps the original's
// quantisation tables and every marker (EXIF, ICC, XMP, comments), is
// written upright with orientation 1, gets EXIF's pixel dimensions
// updated, loses its EXIF thumbnail when the geometry changed, and gets
// `dpi`, when given, in JFIF and EXIF. Perfect or nothing: false, with
// nothing written, for the caller to encode instead, when the crop's left
// or top edge is off the block grid, when a turn or mirror would move a
// partial edge block (a size that is not a whole number of blocks), or when
// the result, read back, does not hold the picture shown. Never trims.
// Throws ImagingError when the file cannot be written.
bool save_jpeg_losslessly(const RasterImage& image, const QString& path, std::optional<Resolution> dpi);
