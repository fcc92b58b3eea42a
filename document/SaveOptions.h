#pragma once

#include "imaging/ImageEncoder.h"
#include "imaging/RasterImage.h"

#include <QString>

// The encoder settings Save and Save As pass for `image` written to `path`:
// the image's own resolution when it has one, and quality 95 for JPEG
// (".jpg", ".jpeg", any case). Save As also gives WebP (".webp") quality 95;
// Save leaves a WebP file at the encoder's default quality.
// ".jpg" or ".jpeg", any case.
bool is_jpeg_path(const QString& path);

EncodeOptions save_options(const RasterImage& image, const QString& path, bool save_as);
