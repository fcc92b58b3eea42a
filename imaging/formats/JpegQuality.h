#pragma once

#include <optional>

class QIODevice;

// The quality a JPEG file was most likely written at (1-100): its luminance
// quantisation table (table 0 of the first DQT segment that defines it)
// compared with the standard table scaled the way libjpeg scales it for each
// quality. A file written by libjpeg gives back its exact setting; other
// encoders get the nearest one. Nothing when `file` is not a JPEG, holds no
// such table before its first scan, or its segments are malformed; the
// position of `file` is left anywhere.
std::optional<int> estimate_jpeg_quality(QIODevice& file);
