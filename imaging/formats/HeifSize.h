#pragma once

#include <QIODevice>
#include <QSize>
#include <optional>

// The largest image size that the image-spatial-extents ("ispe")
// properties of a HEIF or AVIF file declare: the full picture's, in any
// file laid out the usual way (tiles, thumbnails and alpha planes are no
// larger). libheif refuses sizes past its own limit with a message about
// seeking, so the decoder checks this first. Nothing when `file` holds no
// such property or its boxes are malformed; the position of `file` is left
// anywhere.
std::optional<QSize> heif_declared_size(QIODevice& file);
