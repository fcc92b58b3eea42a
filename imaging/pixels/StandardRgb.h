#pragma once

// Private to imaging/: libvips's standard colour conversion to 8-bit sRGB,
// for pictures of any band count.

#include <optional>
#include <vips/vips8>

// How many leading bands of `image` carry its colour: 4 for CMYK, 3 for
// any other picture of three bands or more, 1 (grey) for the rest.
int colour_band_count(const vips::VImage& image);

// The bands of `image` that carry its colour, in an interpretation libvips
// can convert from: the four of CMYK, the first three of any other picture
// of three bands or more (RGB when its interpretation names no colour
// space: 16-bit samples as RGB16, float as linear light), the first of a
// picture of one or two bands as grey. Bands past these are left out.
vips::VImage colour_bands(const vips::VImage& image);

// `image` as three 8-bit sRGB bands from its colour bands, any other band
// dropped: CMYK through the embedded ICC profile (or libvips's default CMYK
// one), grey spread over the three channels, 16-bit scaled down, float
// colour as linear light, 32-bit integer and float grey taken as 0-255.
vips::VImage standard_rgb8(const vips::VImage& image);

// The alpha band of `image` as 8 bits, when it has exactly one band after
// its colour bands (RGBA, LA, CMYKA and their deeper forms; two bands only
// when their interpretation is grey): 16-bit alpha
// runs to 65535, linear-light float alpha to 1, every other layout keeps it
// in 0-255, like the colour that standard_rgb8() gives.
std::optional<vips::VImage> alpha_band8(const vips::VImage& image);

// The alpha the screen shows `image` through: alpha_band8() for every
// layout but grey's, whose alpha is left out on purpose (a grey picture
// with alpha shows its grey alone).
std::optional<vips::VImage> shown_alpha8(const vips::VImage& image);
