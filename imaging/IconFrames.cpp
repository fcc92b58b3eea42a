/*
 * Reads the frames of a file through a QImageReader that picks the format from the file's content.
 * The constructor refuses unreadable files and records the format name. seek decodes one frame
 * into current_, and copy turns that frame into a RasterImage tagged with the format. copy throws
 * until a seek has succeeded.
 */
#include "imaging/IconFrames.h"

#include "imaging/ImagingError.h"
#include "imaging/QtImageBridge.h"
#include "imaging/VipsRuntime.h"

#include <algorithm>

IconFrames::IconFrames(const QString& path) : reader_(std::make_unique<QImageReader>(path)) {
    ensure_vips_started();
    reader_->setDecideFormatFromContent(true);
    if (!reader_->canRead()) {
        const QString message = QStringLiteral("cannot read frames: %1").arg(reader_->errorString());
        // An unsupported format throws UnknownFrameFormat, so callers can tell it apart from other
        // read failures.
        if (reader_->error() == QImageReader::UnsupportedFormatError) throw UnknownFrameFormat(message);
        throw ImagingError(message);
    }
    // The format name is stored upper-cased, so "ico" becomes "ICO".
    format_ = QString::fromLatin1(reader_->format()).toUpper();
}

bool IconFrames::seek(int frame_number) {
    // Plugins that cannot count their images report 0: such a file has one.
    const int count = reader_->imageCount();
    // With a count of 3, frames 0 to 2 are valid; with a count of 0, only frame 0 is.
    if (frame_number < 0 || frame_number >= std::max(count, 1)) return false;
    if (count > 1 && !reader_->jumpToImage(frame_number)) return false;
    const QSize declared = reader_->size();
    // The declared size is checked before decoding, so an oversized frame is refused without being
    // decoded. An invalid declared size skips this check.
    if (declared.isValid() && std::int64_t(declared.width()) * declared.height() > MAX_IMAGE_PIXELS) return false;
    QImage frame = reader_->read();
    if (frame.isNull()) return false;
    // current_ changes only on success; a failed seek keeps the earlier frame.
    current_ = std::move(frame);
    return true;
}

RasterImage IconFrames::copy() const {
    if (current_.isNull()) throw ImagingError(QStringLiteral("no frame selected"));
    RasterImage image = raster_from_qimage(current_);
    image.set_format(format_);
    return image;
}
