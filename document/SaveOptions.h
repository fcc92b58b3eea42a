#pragma once

#include "imaging/ImageEncoder.h"
#include "imaging/RasterImage.h"

#include <QString>
#include <QStringList>
#include <optional>

// The encoder settings Save and Save As pass for `image` written to `path`:
// the image's own resolution when it has one, and quality 95 for JPEG
// (".jpg", ".jpeg", any case). Save As also gives WebP (".webp") quality 95;
// Save leaves a WebP file at the encoder's default quality.
// ".jpg" or ".jpeg", any case.
bool is_jpeg_path(const QString& path);

EncodeOptions save_options(const RasterImage& image, const QString& path, bool save_as);

// The Save As type list, one entry a type, "All Files (*.*)" last.
QStringList save_name_filters();

// The entry Save As starts at for a document whose file is `path`, decoded
// as `format`: the type its extension names, else the type it was decoded
// as, else PNG (also for a type the program does not write).
QString initial_save_filter(const std::optional<QString>& path, const std::optional<QString>& format);

// The extension, without its dot, that a name typed without one gets while
// `filter` is selected: the entry's first, as file dialogs do. "All Files"
// names no type, so the name gets the type the list started at,
// `initial_filter`.
QString default_save_suffix(const QString& filter, const QString& initial_filter);
