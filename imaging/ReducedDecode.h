#pragma once

#include "imaging/RasterImage.h"

#include <QSize>
#include <QString>
#include <optional>

// A photo shown before its decode has finished: the picture reduced to fit
// `bounds`, and the size of the upright full picture it stands for.
struct ReducedPicture {
    RasterImage image;
    QSize full_size;
};

// The size of the upright picture when `path` is a JPEG, WebP or HEIF
// photo larger than `bounds` (either side), from its header alone: the
// photos for which a reduced decode comes much sooner than the full one.
// Nothing for anything the full decode would refuse before decoding (too
// many pixels, too little memory): that refusal is the open's to say.
std::optional<QSize> quick_reduced_full_size(const QString& path, QSize bounds);

// The picture of such a photo, of `full` upright pixels, reduced to fit
// inside `bounds` (nothing when it fits already), upright,
// wholly in memory: JPEG and WebP decoded at a fraction of their size
// (libvips's shrink-on-load), HEIF from its embedded preview. Nothing when
// the file has no quick reduced form (a HEIF without a preview) or it
// cannot be read; a file that fails here may still decode in full, and one
// that reads here may still fail there. Throws nothing but
// OperationCancelled.
std::optional<ReducedPicture> decode_reduced(const QString& path, QSize bounds, QSize full);
