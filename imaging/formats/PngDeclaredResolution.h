#pragma once

#include "imaging/RasterImage.h"

#include <QIODevice>
#include <QString>
#include <optional>

// A PNG's pHYs chunk in pixels per metre, as dots per inch; none without a
// pHYs chunk before the image data or with one that gives only the aspect
// ratio.
std::optional<Resolution> png_declared_resolution(const QString& path);
// The same for a PNG file open for reading; its position is left anywhere.
std::optional<Resolution> png_declared_resolution(QIODevice& file);
