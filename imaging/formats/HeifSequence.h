#pragma once

// Private to imaging/: HEIF and AVIF files that hold an image sequence
// (an animation, as a "moov" track) rather than, or beside, still pictures.

#include <QIODevice>
#include <optional>

// Whether the file's "ftyp" box names "avis", the AVIF image-sequence
// brand, as its major brand. libvips recognises HEIF and AVIF by that
// brand and misses these files, though libheif reads the still picture
// most of them carry beside the sequence.
bool is_avif_sequence(QIODevice& file);

// Whether the file holds a sequence track and no still picture at all: a
// "moov" box and no "meta" box among its top-level boxes.
bool holds_only_a_sequence(QIODevice& file);

// The number of frames of the file's first sequence track, from its
// sample-size table ("moov/trak/mdia/minf/stbl/stsz"); nothing when the
// file has no such track or its boxes are malformed.
std::optional<int> sequence_frame_count(QIODevice& file);
