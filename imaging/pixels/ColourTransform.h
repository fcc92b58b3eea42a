#pragma once

// Private to imaging/: lcms2 colour transforms of pixels held in memory,
// from the picture's embedded profile to a target profile, built once per
// pair of profiles and pixel layouts and kept for the run.

#include "imaging/DisplayColour.h"

#include <vips/vips8>

// What the embedded profile of `pixels` is good for.
enum class EmbeddedProfile {
    none,         // no profile: the picture is sRGB
    usable,       // lcms2 reads it and it fits the pixels
    unusable,     // damaged, or for another colour space than the pixels
    unsupported,  // readable, but the samples are of a kind lcms2 is not given here
};
EmbeddedProfile embedded_profile_of(const vips::VImage& pixels);

// The colour bands of `pixels` as three 8-bit bands for a screen of
// `colour`: through the embedded profile (sRGB without a usable one) to the
// display profile, with relative colorimetric intent and black-point
// compensation (perceptual for a profile holding only perceptual tables).
// With colour management off, the file's own numbers as libvips's standard
// conversion gives them. Other bands are left out.
vips::VImage display_rgb8(const vips::VImage& pixels, const DisplayColour& colour);

// The colour of `pixels` as display_rgb8() gives it, written straight into
// `bitmap` as Format_RGB32 words (0xffRRGGBB, `stride` bytes a row), when
// it goes through a transform of its embedded profile: no 8-bit image in
// between. False, with nothing written, for every other picture.
bool display_rgb32_into(const vips::VImage& pixels, const DisplayColour& colour, unsigned char* bitmap,
                        size_t stride);

// The colour bands of `pixels` through their usable embedded profile into
// 8-bit sRGB; the caller checked embedded_profile_of() first.
vips::VImage embedded_to_srgb8(const vips::VImage& pixels);

// Whether the usable embedded profile of `pixels` gives sRGB's own numbers
// back (within one step of 255) for primaries, secondaries and greys.
bool embedded_profile_is_srgb(const vips::VImage& pixels);
