#pragma once

#include "imaging/RasterImage.h"

#include <QString>
#include <optional>

// A resolution as "{x}x{y}", each rounded to the nearest integer with ties to
// even; no resolution reads as 72x72.
QString resolution_text(const std::optional<Resolution>& dpi);

// The final component of `path`, or "Untitled" without a path.
QString display_file_name(const std::optional<QString>& path);

// "{filename} | {width}x{height} | {mode} | {format} | DPI: {dpi}".
QString summary_line(const RasterImage& image, const std::optional<QString>& path);


// The same for a document called `name` (a pasted one has no file).
QString summary_line_named(const RasterImage& image, const QString& name);
