#pragma once

// Private to imaging/: every frame of a file of several, decoded whole.

#include "imaging/ImageDecoder.h"
#include "imaging/RasterImage.h"

#include <QString>
#include <optional>
#include <vips/vips8>

// The file (its name encoded for the file system) opened for one read top
// to bottom, failing on any error, with `options` besides: by `loader`
// itself when `by_name`, else by the loader its first bytes name.
vips::VImage open_sequentially(const QByteArray& file, const char* loader, bool by_name, vips::VOption* options);

// libvips gives every GIF an alpha band; a GIF without a transparent colour
// is an opaque picture and reads as "RGB", so it can be saved as JPEG. The
// alpha is looked at in memory: `image` is copied there unless it is
// already, and the bands kept are left to be copied by whoever holds them.
vips::VImage drop_opaque_gif_alpha(const vips::VImage& image, const QString& format);

// A loader may hand out its metadata blobs (EXIF, ICC, XMP) from its own
// buffers and free them when it closes (libheif's do): `image` gets copies
// of its own.
void keep_own_metadata_blobs(VipsImage* image);

// What a decode of every frame came to.
struct AllFrames {
    // Every frame, or absent when they were not all decoded.
    std::optional<RasterImage> frames;
    // True when memory (or MAX_HELD_FRAMES) is what kept them out.
    bool too_large = false;
};

// Decodes the `count` frames of the file at `path`, read by `loader`
// (opened by its name when `by_name`). Each frame's pixels are wholly in
// memory, upright, and a GIF's alpha is dropped when no frame has a
// transparent pixel. `first` is the first frame as decoded alone: the
// value takes its source format and metadata. When memory cannot hold
// every frame with its display bitmap and the working space of an edit, or
// `count` exceeds MAX_HELD_FRAMES, nothing is decoded. Throws vips::VError
// and ImagingError when the frames cannot be decoded.
AllFrames decode_all_frames(const QString& path, const char* loader, bool by_name, int count,
                            const RasterImage& first);
