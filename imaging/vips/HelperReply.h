#pragma once

// Private to imaging/: what the decode helper hands back to the program.
// One reply per decode: either the whole image (pixels and their layout,
// libvips's metadata such as the ICC profile and the EXIF block, the source
// format and the metadata map) or the message of the refusal.

#include "imaging/RasterImage.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

void write_image_reply(QIODevice& out, const RasterImage& image);
void write_refusal_reply(QIODevice& out, const QString& message);

struct HelperReply {
    std::optional<RasterImage> image;
    QString refusal;  // when there is no image
};

// Reads a reply as written above; nothing when it is not whole or not well
// formed (the helper died while writing it, or wrote something else), or
// holds more metadata than any decoder sets (entries, nesting, the length
// of a string or blob). The helper decodes hostile files, so every count
// and size is checked before it is used. Throws ImagingError when the
// pixels it declares would not fit in the memory the program has now
// (MemoryBudget.h), before they are allocated.
std::optional<HelperReply> read_helper_reply(const QByteArray& reply);

// The image of a reply, for the decoder named `decoder` ("JPEG 2000"):
// throws ImagingError with the helper's refusal, the memory refusal above,
// or "the {decoder} decoder returned a damaged reply".
RasterImage image_from_helper_reply(const QByteArray& reply, const QString& decoder);
