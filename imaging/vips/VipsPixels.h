#pragma once

// Private to imaging/: the pixels behind a RasterImage.

#include <QString>
#include <vips/vips8>

// A libvips image whose pixels are wholly in memory (never a pipeline that
// still reads a file), with the mode name worked out once. Shared between
// RasterImage copies and never changed after construction.
struct VipsPixels {
    vips::VImage image;
    QString mode;
    // For the frames of icon files: which file, as it was then, and which
    // entry these pixels are (IconFrames.h); empty for every other picture.
    // An edit makes new pixels, which never carry it.
    QString icon_entry = {};
};
