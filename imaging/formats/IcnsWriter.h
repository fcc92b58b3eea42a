#pragma once

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <QList>

// Apple icon files, written by ourselves because libvips has no ICNS saver.
// The image is centred on a transparent square of its larger side (enlarged
// to 16 × 16 when smaller than that) and stored as square PNG entries of the
// types icp4 (16), icp5 (32), icp6 (64), ic07 (128), ic08 (256), ic09 (512)
// and ic10 (1024) that are not larger than that square. From 48 × 48 up a
// legacy 48 × 48 pair is added as well, "ih32" (24-bit colour, run-length
// packed per channel) with its "h8mk" mask, which older readers want.

// The entry sizes for an image of `width` × `height`, largest first; 48
// stands for the legacy pair.
QList<int> icns_entry_sizes(int width, int height);

// The whole file. Accepts the modes of icon_accepts_mode() (IconEntries.h);
// the caller checks. Throws ImagingError.
QByteArray encode_icns(const RasterImage& image);

// The ICNS run-length packing of one channel: a control byte below 0x80
// is followed by that many plus one literal bytes, one from 0x80 up repeats
// the next byte (control - 125) times.
QByteArray icns_pack_channel(const QByteArray& channel);
