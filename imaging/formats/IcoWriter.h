#pragma once

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <QList>

// Windows icon files, written by ourselves because libvips has no ICO saver.
// Every entry is a square 32-bit RGBA PNG: the format has held PNG entries
// since Windows Vista and Qt's reader takes them.

// The entry sizes for an image of `width` × `height`, largest first: the
// standard sizes 16, 24, 32, 48, 64, 128 and 256 that are not larger than
// the image's larger side, and that side itself when it is at most 256 and
// not one of them. The largest entry comes first so that a reader that only
// looks at the first picture gets the full-size one.
QList<int> ico_entry_sizes(int width, int height);

// The whole file. Accepts the modes of icon_accepts_mode() (IconEntries.h);
// the caller checks. Throws ImagingError.
QByteArray encode_ico(const RasterImage& image);
