#pragma once

// Private to imaging/: whether a JPEG file written without decoding holds
// the picture the user sees.

#include <QByteArray>
#include <vips/vips8>

// True when `jpeg` decodes, with no warning, at exactly `shown`'s size
// once any orientation it declares is applied, and its picture matches
// `shown` up to the rounding of the transform. Both are compared at an
// eighth of their size: the file decoded at 1/8 (every coefficient read,
// little spent on the inverse transform), `shown` reduced by averaging
// 8 × 8 squares, which is what each block's DC coefficient holds. A turn,
// mirror or shift that puts any part of the picture in the wrong place
// fails, whatever went wrong on the way.
bool jpeg_shows(const QByteArray& jpeg, const vips::VImage& shown);
