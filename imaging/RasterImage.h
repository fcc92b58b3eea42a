#pragma once

// The image value every command works on, and its resolution.

#include "imaging/formats/LosslessJpeg.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

struct VipsPixels;
struct FrameSequence;

// Horizontal and vertical resolution in dots per inch.
struct Resolution {
    double x = 72.0;
    double y = 72.0;
    bool operator==(const Resolution& other) const { return x == other.x && y == other.y; }
};

// The image value every command works on. Pixels are immutable and shared
// between copies, so a copy (a history snapshot) costs no pixel memory; the
// mode, size, source format and metadata map belong to each value, so a
// change to one copy's metadata never reaches another.
//
// Metadata keys the program uses: "dpi" (a Resolution, stored as QPointF),
// "quality" and "compression" (shown as text), what a photo records of
// how it was taken and its colour profile's name (ShotMetadata.h), and a
// JPEG file's comments (JpegComments.h).
//
// A file of several frames (an animation, the pages of a TIFF) gives one
// value holding them all, with their delays and loop count; the pixels,
// size and mode the value itself reports are those of its first frame,
// which is what edits work on. Frames may differ in size and mode. Every
// other value (an edit's result, a canvas) has one frame.
class RasterImage {
public:
    explicit RasterImage(std::shared_ptr<const VipsPixels> pixels,
                         std::optional<QString> format = std::nullopt,
                         QVariantMap metadata = {});

    int width() const;
    int height() const;
    const QString& mode() const;
    bool has_alpha() const;

    // Name of the file format the image was decoded from ("JPEG", "PNG" ...).
    const std::optional<QString>& format() const { return format_; }
    void set_format(std::optional<QString> format) { format_ = std::move(format); }

    const QVariantMap& metadata() const { return metadata_; }
    QVariantMap& metadata() { return metadata_; }

    // The "dpi" entry; absent when the file declared no resolution.
    std::optional<Resolution> dpi() const;
    void set_dpi(Resolution dpi);

    bool shares_pixels_with(const RasterImage& other) const { return pixels_ == other.pixels_; }

    // How many frames the value holds: 1 for a picture of one.
    int frame_count() const;
    // Frame `index` (0 to frame_count() - 1) as a picture of one frame, with
    // this value's source format and metadata; frame(0) is this value
    // without its other frames.
    RasterImage frame(int index) const;
    // How long each frame is meant to show, in milliseconds, as the file
    // says, one entry a frame; empty when the frames are pages, which are
    // not played.
    const QList<int>& frame_delays_ms() const;
    // How many times the file asks for its animation to play; 0 forever.
    int loop_count() const;
    // Several frames, and delays to play them by.
    bool is_animation() const { return frame_count() > 1 && !frame_delays_ms().isEmpty(); }
    // The pixel bytes of every frame together; pixel_bytes() for one frame.
    std::int64_t all_frames_bytes() const;
    // One value of `frames` (at least one, each a picture of one frame), with
    // the first's source format and metadata. `delays_ms` is empty for pages
    // or holds one entry a frame.
    static RasterImage with_frames(const QList<RasterImage>& frames, QList<int> delays_ms = {}, int loop_count = 0);

    // The pixel buffer's identity, the same for every copy that shares it,
    // and its size: what a history of copies really holds in memory.
    const void* pixel_buffer() const { return pixels_.get(); }
    std::int64_t bytes_per_pixel() const;
    std::int64_t pixel_bytes() const { return std::int64_t(width()) * height() * bytes_per_pixel(); }

    // The JPEG file these pixels are a turned and cut view of, while nothing
    // else has touched them; a save to JPEG then moves that file's
    // coefficients instead of encoding again. Only the exact geometric edits
    // (Transforms.h) and metadata changes keep it: every image made from new
    // pixels starts without it.
    const std::optional<LosslessJpeg>& lossless_jpeg() const { return lossless_jpeg_; }
    void set_lossless_jpeg(std::optional<LosslessJpeg> jpeg) { lossless_jpeg_ = std::move(jpeg); }

    // For imaging/ only.
    const VipsPixels& pixels() const { return *pixels_; }

private:
    std::shared_ptr<const VipsPixels> pixels_;
    std::optional<QString> format_;
    QVariantMap metadata_;
    std::optional<LosslessJpeg> lossless_jpeg_;
    // Absent for a picture of one frame; shared, like the pixels, between
    // copies.
    std::shared_ptr<const FrameSequence> frames_;
};
