#pragma once

#include "imaging/ImagingError.h"
#include "imaging/RasterImage.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <memory>

// Thrown when the file is there but no Qt image plugin reads its format (a
// HEIF or JPEG XL file, which libvips decodes): it has no frames to walk.
class UnknownFrameFormat : public ImagingError {
public:
    using ImagingError::ImagingError;
};

// The frames of a multi-image file (ICO, ICNS), read through Qt's image
// plugins. Seeking decodes the frame; running out of frames, like any other
// failure to read one, makes seek() return false.
class IconFrames {
public:
    // Opens the file for walking; throws UnknownFrameFormat when no reader
    // knows its format, ImagingError when it cannot be read at all.
    explicit IconFrames(const QString& path);

    bool seek(int frame_number);

    // The frame found by the last successful seek.
    QSize size() const { return current_.size(); }
    // An independent image of that frame; its source format is the file's.
    RasterImage copy() const;

private:
    std::unique_ptr<QImageReader> reader_;
    QString format_;
    QImage current_;
};
