#pragma once

#include <QByteArray>
#include <QVariantMap>

// The shot entries (ShotMetadata.h: camera, lens, time taken, exposure,
// aperture, ISO, focal length, position) an EXIF block records. `block` is
// the block as libvips carries it: a JPEG APP1 payload starting "Exif\0\0",
// or the bare TIFF structure PNG and WebP files hold. Any bytes at all may
// come in; what cannot be read is left out.
QVariantMap exif_shot_metadata(const QByteArray& block);
