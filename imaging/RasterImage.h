#pragma once

// The image value every command works on, and its resolution.

#include "imaging/formats/LosslessJpeg.h"

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

struct VipsPixels;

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
};
