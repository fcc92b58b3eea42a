#pragma once

#include "imaging/RasterImage.h"

#include <QString>
#include <optional>

// Settings a caller may give an encoder.
struct EncodeOptions {
    // Written into the file's resolution fields where the format has them.
    std::optional<Resolution> dpi;
    // 1-100, for the lossy encoders (JPEG, WEBP); absent means the
    // encoder's own default.
    std::optional<int> quality;
};

// Writes `image` to `path` in the format its extension names (".jpg",
// ".png", ... compared lower-cased). Throws ImagingError, for example
// "unknown file extension: .xyz" or "cannot write mode RGBA as JPEG".
void encode_image(const RasterImage& image, const QString& path, const EncodeOptions& options = {});

// The same with the format named explicitly: "JPEG", "PNG", "GIF", "BMP",
// "TIFF", "ICO", "ICNS" or "WEBP".
void encode_image_as(const RasterImage& image, const QString& path, const QString& format,
                     const EncodeOptions& options = {});
