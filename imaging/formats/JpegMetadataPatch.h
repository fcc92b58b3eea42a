#pragma once

// Private to imaging/: reading and rewriting the few header fields of a
// JPEG file that a lossless transform leaves stale. Every edit is made in
// place, field by field, so no offset inside an EXIF block ever moves and
// maker notes and other private data stay valid.

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <QSize>
#include <optional>

// The EXIF orientation tag (1 to 8) of the file's EXIF block, read as
// libvips reads it when it decodes the file: the last EXIF segment before
// the picture data counts. 1 when there is none, it is malformed or its
// value lies outside 1 to 8.
int stored_jpeg_orientation(const QByteArray& jpeg);

struct JpegMetadataUpdate {
    QSize size;                      // the picture's size as written
    std::optional<Resolution> dpi;   // into JFIF and EXIF, when given
    bool geometry_changed = false;   // turned, mirrored or cropped
};

// Marks the file upright (EXIF and XMP orientation 1), writes `update`'s
// size into EXIF's pixel dimensions and its resolution into the JFIF
// header (added when the file has none) and EXIF's resolution fields, and,
// when the geometry changed, drops the EXIF thumbnail, which would show the
// picture as it was. Fields the file does not have are not added, except
// the JFIF header. Malformed segments are left as they are.
void patch_jpeg_metadata(QByteArray& jpeg, const JpegMetadataUpdate& update);
