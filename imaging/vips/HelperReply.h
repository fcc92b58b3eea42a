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
// formed (the helper died while writing it, or wrote something else). The
// helper decodes hostile files, so every count and size is checked before
// it is used.
std::optional<HelperReply> read_helper_reply(const QByteArray& reply);
