#pragma once

// A picture's way back to the JPEG file it came from, so that saving can
// move the file's coefficients instead of encoding again.

#include "imaging/pixels/Orientation.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

// The JPEG file a document was opened from, as it was read.
struct JpegOriginal {
    QByteArray bytes;
    QSize size;  // as stored, before any EXIF orientation
    QSize mcu;   // the block grid as stored: 8 or 16 pixels each way (up to 32 wide), from the sampling
};

// How the picture a document shows comes from the JPEG file it was opened
// from, when only turns, mirrors and crops lie between them: the stored
// picture turned by `orientation` (the EXIF orientation the decode applied
// first), then cut to `crop`. Saving can then move the file's DCT
// coefficients instead of decoding and encoding again. A value: every history snapshot holds its
// own, and all of them share the one immutable copy of the file.
class LosslessJpeg {
public:
    // The original of a decoded JPEG file whose decoded size is
    // `decoded_size`, after the decoder turned the stored picture by EXIF
    // orientation `applied_orientation` (1 to 8). That is the orientation
    // the user saw, so it is taken from the decode rather than read from
    // the file again: readers differ on files with several orientation
    // entries or unusual types. None when TurboJPEG cannot read the header,
    // its sampling has no regular block grid, or the sizes disagree.
    static std::optional<LosslessJpeg> from_file(QByteArray bytes, QSize decoded_size, int applied_orientation);

    // After the shown picture is turned or mirrored by `edit`.
    LosslessJpeg turned(const Orientation& edit) const;
    // After the shown picture is cut to `rect` (in its own pixels).
    LosslessJpeg cropped(const QRect& rect) const;

    const JpegOriginal& original() const { return *original_; }
    const Orientation& orientation() const { return orientation_; }
    // In the turned picture's pixels.
    const QRect& crop() const { return crop_; }
    QSize size() const { return crop_.size(); }

    // The block grid of the turned picture.
    QSize turned_mcu() const { return orientation_.applied_to(original_->mcu); }
    QSize turned_size() const { return orientation_.applied_to(original_->size); }
    bool is_cropped() const { return crop_ != QRect(QPoint(0, 0), turned_size()); }
    // The crop's left and top edges fall on the turned picture's block
    // grid, so whole blocks can be copied.
    bool crop_on_grid() const;
    // Nothing to do but copy the file's picture as it is stored.
    bool is_unchanged() const { return orientation_.is_identity() && !is_cropped(); }

private:
    LosslessJpeg(std::shared_ptr<const JpegOriginal> original, Orientation orientation, QRect crop)
        : original_(std::move(original)), orientation_(orientation), crop_(crop) {}

    std::shared_ptr<const JpegOriginal> original_;
    Orientation orientation_;
    QRect crop_;
};
