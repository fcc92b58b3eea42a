#pragma once

// Private to imaging/: a TIFF of pages of different sizes, which libvips
// 8.14 writes only at one size (its pages stacked in one image).

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <vector>
#include <vips/vips8>

// The TIFF compression schemes kept when a file is written again, by the
// name CompressionScheme.h gives them.
struct TiffScheme {
    const char* name;
    int vips_scheme;   // VipsForeignTiffCompression
    int tiff_scheme;   // libtiff's COMPRESSION_ code
};
const std::vector<TiffScheme>& kept_tiff_schemes();

// One page a picture of `pages` (each prepared for saving: its resolution
// in pixels per millimetre, its profile as "icc-profile-data"), compressed
// with the libtiff scheme `tiff_scheme`. Throws ImagingError for a page
// libtiff is not given a layout for here (LAB, complex samples).
QByteArray tiff_of_pages(const std::vector<vips::VImage>& pages, int tiff_scheme);
