#pragma once

#include <QString>
#include <QVariantMap>

class QIODevice;

// The metadata entries the open `file`, decoded as `format` ("JPEG",
// "TIFF" ...), declares besides its resolution: "quality" (an int) for JPEG,
// "compression" (a name) for TIFF, BMP and WebP. What cannot be read is left
// out; reading never fails.
QVariantMap format_metadata(QIODevice& file, const QString& format);
