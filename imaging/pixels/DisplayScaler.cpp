#include "imaging/DisplayScaler.h"

#include "imaging/ImagingError.h"
#include "imaging/vips/VipsCall.h"

#include <algorithm>
#include <vector>

struct DisplayScaler::Pipeline {
    vips::VImage scaled;
};

namespace {

// Four 8-bit bands over the QImage's own memory; nothing is copied. The
// opaque fourth byte of every pixel stays 255 through any resampling.
vips::VImage wrap_rgb32(const QImage& image) {
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        throw ImagingError(QStringLiteral("the display bitmap is not 32-bit"));
    if (image.bytesPerLine() != image.width() * 4)
        throw ImagingError(QStringLiteral("the display bitmap has padded rows"));
    return vips::VImage::new_from_memory(const_cast<uchar*>(image.constBits()), size_t(image.sizeInBytes()),
                                         image.width(), image.height(), 4, VIPS_FORMAT_UCHAR);
}

// A premultiplied colour above its alpha is no colour at all; the
// resampler's overshoot next to an edge in the alpha can make one.
vips::VImage within_alpha(const vips::VImage& premultiplied) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr int ALPHA = 3;
#else
    constexpr int ALPHA = 0;
#endif
    const vips::VImage alpha = premultiplied[ALPHA];
    std::vector<vips::VImage> bands;
    for (int band = 0; band < 4; ++band) {
        const vips::VImage value = premultiplied[band];
        bands.push_back(band == ALPHA ? value : (value > alpha).ifthenelse(alpha, value));
    }
    return vips::VImage::bandjoin(bands);
}

// The formats a scaler keeps as they are: opaque, or with premultiplied
// transparency.
QImage scalable(const QImage& source) {
    if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied) return source;
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

}  // namespace

DisplayScaler::DisplayScaler(const QImage& source, QSize target) : source_(scalable(source)), target_(target) {
    if (source_.isNull() || target.isEmpty()) throw ImagingError(QStringLiteral("nothing to scale"));
    pipeline_ = vips_call([&] {
        const vips::VImage wrapped = wrap_rgb32(source_);
        const double hscale = double(target.width()) / source_.width();
        const double vscale = double(target.height()) / source_.height();
        // Shrinking by reduce alone: libvips's resize first box-shrinks by
        // whole factors, and that step wants its input read top to bottom;
        // asked for a region in the middle it redoes everything above it
        // (seconds for a view of a 24-megapixel photo). Reduce's Lanczos
        // kernel widens with the factor, so every source pixel still counts.
        vips::VImage scaled = wrapped;
        if (hscale < 1 || vscale < 1) scaled = scaled.reduce(1 / std::min(hscale, 1.0), 1 / std::min(vscale, 1.0));
        if (hscale > 1 || vscale > 1) {
            scaled = scaled.resize(std::max(hscale, 1.0), vips::VImage::option()->set("vscale", std::max(vscale, 1.0)));
        }
        // libvips rounds the output size itself; a pixel more or less at an
        // edge must not move the picture, so the size asked for is kept.
        if (scaled.width() > target.width() || scaled.height() > target.height()) {
            scaled = scaled.extract_area(0, 0, std::min(scaled.width(), target.width()),
                                         std::min(scaled.height(), target.height()));
        }
        if (scaled.width() != target.width() || scaled.height() != target.height()) {
            scaled = scaled.embed(0, 0, target.width(), target.height(),
                                  vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
        }
        if (source_.hasAlphaChannel()) scaled = within_alpha(scaled);
        return std::make_unique<Pipeline>(Pipeline{scaled});
    });
}

DisplayScaler::~DisplayScaler() = default;

QImage DisplayScaler::region(const QRect& rect) const {
    const QRect area = rect & QRect(QPoint(0, 0), target_);
    if (area.isEmpty()) return QImage();
    QImage out(area.size(), source_.format());
    if (out.isNull()) throw ImagingError(QStringLiteral("out of memory for the view"));
    vips_call([&] {
        const vips::VImage part = pipeline_->scaled.extract_area(area.x(), area.y(), area.width(), area.height());
        vips::VImage target = vips::VImage::new_from_memory(out.bits(), size_t(out.sizeInBytes()), area.width(),
                                                            area.height(), 4, VIPS_FORMAT_UCHAR);
        if (vips_image_write(part.get_image(), target.get_image()) != 0) throw vips::VError();
    });
    return out;
}
