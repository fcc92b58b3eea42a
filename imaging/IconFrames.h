#pragma once

// Walking the frames of a multi-size icon file (ICO, ICNS).

#include "imaging/ImagingError.h"
#include "imaging/RasterImage.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

// Thrown when the file is there but no Qt image plugin reads its format (a
// HEIF or JPEG XL file, which libvips decodes), or only one that runs in
// the decode helper (TGA, Netpbm ...): it has no frames to walk.
class UnknownFrameFormat : public ImagingError {
public:
    using ImagingError::ImagingError;
};

// The frames of a multi-image file (ICO, ICNS). Entries that hold a PNG
// picture (the large sizes of both formats) are decoded through libvips,
// as PNG files are, and so are the JPEG 2000 entries of ICNS files that Qt
// cannot decode; the others (bitmaps) through Qt's image plugins. Seeking
// decodes the frame; running out of frames, like any other failure to read
// one, makes seek() return false, but a PNG or JPEG 2000 entry that fails
// to decode, or that the memory budget refuses, throws ImagingError with
// the cause.
class IconFrames {
public:
    // Opens the file for walking; throws UnknownFrameFormat when no reader
    // knows its format, ImagingError when it cannot be read at all.
    explicit IconFrames(const QString& path);

    bool seek(int frame_number);

    // How many frames the file lists; at least 1.
    int frame_count() const;
    // The size frame `frame_number` states in its own header (a PNG or
    // JPEG 2000 picture), read without decoding it; nothing when the frame
    // holds other data or does not exist. Cheap, so that a walk can pass
    // over a frame that could not be chosen anyway. Moves the reader: seek
    // again before copy().
    std::optional<QSize> stored_size(int frame_number);

    // The frame found by the last successful seek.
    QSize size() const;
    // An independent image of that frame; its source format is the file's.
    // Its pixels remember which entry of this file they are, as the file is
    // now.
    RasterImage copy() const;

    // Frame `frame_number` as copy() gives it, taken from `image` without
    // decoding anything, when `image` holds the pixels of that very entry
    // of this file, unchanged since (the open's first decode of an icon
    // file is its frame 0, decoded here); nothing otherwise.
    std::optional<RasterImage> copy_of_decoded(const RasterImage& image, int frame_number) const;

private:
    std::optional<RasterImage> decoded_entry(int frame_number);
    std::optional<QByteArray> entry_data(int frame_number);
    std::optional<QByteArray> icns_entry_start(int frame_number, qint64 bytes);
    int same_type_before(int frame_number, const QByteArray& type);
    QString entry_name(int frame_number) const;

    QString path_;
    // The file as it was when it was opened here: device, inode, size and
    // modification time.
    QString file_identity_;
    std::unique_ptr<QImageReader> reader_;
    QString format_;
    // The current frame: as Qt's reader decoded it, or as libvips did (with
    // the entry's name on its pixels).
    QImage current_;
    std::optional<RasterImage> decoded_;
    int current_number_ = -1;
};
