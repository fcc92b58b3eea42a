#pragma once

// Private to imaging/: rewriting the few header fields of a JPEG file
// that a lossless transform leaves stale. Every edit is made in
// place, field by field, so no offset inside an EXIF block ever moves and
// maker notes and other private data stay valid.

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <QSize>
#include <optional>

struct JpegMetadataUpdate {
    QSize size;                      // the picture's size as written
    std::optional<Resolution> dpi;   // into JFIF and EXIF, when given
    bool geometry_changed = false;   // turned, mirrored or cropped
};

// Marks the file upright (every EXIF orientation entry, of any integer
// type, and XMP's orientation set to 1), writes `update`'s size into
// EXIF's pixel dimensions and its resolution into the JFIF header (added
// when the file has none) and EXIF's resolution fields, and, when the
// geometry changed, drops the EXIF thumbnail, which would show the
// picture as it was. Fields the file does not have are not added, except
// the JFIF header. Malformed segments are left as they are.
void patch_jpeg_metadata(QByteArray& jpeg, const JpegMetadataUpdate& update);

