#pragma once

#include <QString>
#include <QVariantMap>

// The metadata entries the file at `path`, decoded as `format` ("JPEG",
// "TIFF" ...), declares besides its resolution: "quality" (an int) for JPEG,
// "compression" (a name) for TIFF, BMP and WebP. What cannot be read is left
// out; reading never fails.
QVariantMap format_metadata(const QString& path, const QString& format);
