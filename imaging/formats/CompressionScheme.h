#pragma once

#include <QString>
#include <optional>

class QIODevice;

// The compression scheme a file declares in its header, by the names the
// imaging libraries use:
// - TIFF (the first image): "none", "ccittrle", "ccittfax3", "ccittfax4",
//   "lzw", "jpeg", "deflate", "packbits", "pixarlog", "sgilog", "sgilog24",
//   "jp2k", "lzma", "zstd", "webp";
// - BMP with an info header of 40 bytes or more: "none", "rle8", "rle4",
//   "bitfields", "jpeg", "png";
// - WebP (the first frame): "lossy" or "lossless".
// A scheme without a name here reads "unknown ({code})". Nothing when the
// header is malformed or the file is not of that format; the position of
// `file` is left anywhere.
std::optional<QString> tiff_compression(QIODevice& file);
std::optional<QString> bmp_compression(QIODevice& file);
std::optional<QString> webp_compression(QIODevice& file);
