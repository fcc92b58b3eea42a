#pragma once

#include "imaging/RasterImage.h"
#include "info/InfoRow.h"

#include <QList>
#include <QString>
#include <optional>

// The texts of the image information dialog, as pure functions of the image
// and its file.

// Below 1024 bytes "{n} bytes", below 1 MiB "{n/1024:.2f} KB", otherwise
// "{n/1048576:.2f} MB".
QString file_size_text(qint64 bytes);

// "{w/g}:{h/g}", g the greatest common divisor of w and h.
QString aspect_ratio_text(int width, int height);

// From 1000000 pixels on "{w·h/1000000:.2f} Megapixels", below that the
// count with a comma between groups of three digits ("999,000").
QString total_pixels_text(int width, int height);

// The description of a pixel mode ("RGB" -> "True Color (24-bit)"), or the
// mode's own name when it has none ("LA", "I;16").
QString color_mode_text(const QString& mode);

// "{x} × {y}", each rounded to the nearest integer with ties to even; no
// resolution reads as 72 × 72.
QString dpi_text(const std::optional<Resolution>& dpi);

// The rows for `image` opened from or saved to `file_path`, in order. The
// file size is read from the disk now ("File not found" when the file is no
// longer there); everything else comes from the image in memory. The
// "JPEG Quality:" row appears only for a JPEG with a "quality" entry, the
// "Compression:" row only with a "compression" entry, the "Frames:" row only
// when the file holds more than one frame (`frames`). The rows of how the
// photo was taken and its colour profile follow (ShotText.h).
QList<InfoRow> image_info_rows(const RasterImage& image, const QString& file_path, int frames = 1);
