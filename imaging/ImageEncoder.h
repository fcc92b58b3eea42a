#pragma once

// Writing images, by a file's extension or a format's name.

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
//
// The pixels are written as they are: a mode the format cannot store is
// refused, never converted (the table of modes per format is at the top of
// ImageEncoder.cpp). The ICC profile and EXIF block travel along where the
// format has room for them; a format without room for the profile gets
// the colours converted to sRGB instead (in_format_colours() below), and the file never claims an orientation other
// than upright. Formats that always carry resolution fields get 72 × 72
// when `options` has no resolution. The file is replaced only once the new
// one is complete; a failed write leaves an existing file as it was.
void encode_image(const RasterImage& image, const QString& path, const EncodeOptions& options = {});

// Whether encode_image() writes a file named `path`: its extension names
// one of the formats above.
bool can_encode_extension(const QString& path);

// The same with the format named explicitly: "JPEG", "PNG", "GIF", "BMP",
// "TIFF", "ICO", "ICNS" or "WEBP" (any case); the extension plays no part.
// Another name fails with "unknown image format: {name}".
void encode_image_as(const RasterImage& image, const QString& path, const QString& format,
                     const EncodeOptions& options = {});

// Whether the format `path`'s extension names, or the format named
// `format`, holds every frame of an image (GIF, WebP, TIFF); the others
// hold one picture.
bool extension_keeps_frames(const QString& path);
bool format_keeps_frames(const QString& format);

// Whether the format named `format` stores an ICC profile: JPEG, PNG, TIFF
// and WEBP do; GIF, BMP, ICO and ICNS do not.
bool format_keeps_profile(const QString& format);

// `image` as the format named `format` holds its colours: for a format
// without a profile, every frame whose profile means something else than
// sRGB converted to sRGB (ColourProfile.h), so that the file looks as the
// picture does; otherwise `image` as it is. The mode stays a mode the
// format stores. Throws ImagingError.
RasterImage in_format_colours(const RasterImage& image, const QString& format);
