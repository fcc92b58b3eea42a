#pragma once

#include "imaging/ImageEncoder.h"
#include "imaging/RasterImage.h"

#include <QString>
#include <QStringList>
#include <optional>

// The decisions Convert Format makes before and around the write, as plain
// functions of the document's values and the user's choices.

// Where the save dialog starts: the document's file with its last
// extension replaced by `extension` (added when the name has none), or
// "converted{extension}" in `last_directory` for an image without a file.
QString suggested_conversion_path(const std::optional<QString>& current_file_path, const QString& last_directory,
                                  const QString& extension);

// "{target} ({patterns});;All Files (*.*)", each extension as "*.ext",
// separated by spaces: "JPEG (*.jpg *.jpeg);;All Files (*.*)".
QString conversion_filter(const QString& target, const QStringList& extensions);

// JPEG and BMP get transparency flattened onto white: "RGBA", "LA" and "P"
// images.
bool needs_white_background(const QString& target, const QString& mode);

// ICNS keeps "RGB" and "RGBA" as they are; every other mode is written as
// "RGBA".
bool needs_rgba_for_icns(const QString& target, const QString& mode);

// The encoder settings: the resolution of `source` (the image as it was
// before any flattening) when it has one, except for ICNS; `quality` for
// JPEG and WEBP only.
EncodeOptions conversion_options(const RasterImage& source, const QString& target, int quality);
