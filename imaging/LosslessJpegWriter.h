#pragma once

#include "imaging/RasterImage.h"
#include "imaging/formats/LosslessJpeg.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The file `jpeg` describes, made by moving its original's DCT
// coefficients: the same quantisation tables, every marker kept (EXIF, ICC,
// XMP, comments), written upright with orientation 1, EXIF's pixel
// dimensions updated, the EXIF thumbnail dropped when the geometry changed,
// and `dpi`, when given, in JFIF and EXIF. Perfect or nothing: none when
// the crop's left or top edge is off the block grid, when a turn or mirror
// would move a partial edge block (a size that is not a whole number of
// blocks), or when the result does not decode back at exactly the expected
// size. Never trims.
std::optional<QByteArray> transform_jpeg_losslessly(const LosslessJpeg& jpeg, std::optional<Resolution> dpi);

// Writes `image` to `path` through transform_jpeg_losslessly when it carries
// the file it came from and shows exactly that file's turned and cut
// picture; true when it did. False, with nothing written, when that is not
// possible, for the caller to encode instead. Throws ImagingError when the
// file cannot be written.
bool save_jpeg_losslessly(const RasterImage& image, const QString& path, std::optional<Resolution> dpi);
