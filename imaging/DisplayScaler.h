#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

// A display bitmap (Format_RGB32, or Format_ARGB32_Premultiplied with
// transparency, kept in the regions) scaled smoothly to another size, worked
// out one region at a time: a view computes only what it shows, and each
// pixel of a region is exactly the pixel the whole scaled picture would
// have there, so regions drawn side by side show no seams. Shrinking
// averages every source pixel in, as a proper downscale must. The source
// is shared with the caller and kept for the scaler's lifetime.
class DisplayScaler {
public:
    DisplayScaler(const QImage& source, QSize target);
    ~DisplayScaler();
    DisplayScaler(const DisplayScaler&) = delete;
    DisplayScaler& operator=(const DisplayScaler&) = delete;

    QSize target_size() const { return target_; }

    // The part `rect` of the scaled picture (clipped to it), in the
    // source's format.
    // Throws ImagingError.
    QImage region(const QRect& rect) const;

private:
    struct Pipeline;
    QImage source_;
    QSize target_;
    std::unique_ptr<Pipeline> pipeline_;
};
