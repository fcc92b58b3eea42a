#include "imaging/RasterImage.h"

#include "imaging/vips/EvaluationWatch.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

#include <QPointF>

RasterImage::RasterImage(std::shared_ptr<const VipsPixels> pixels, std::optional<QString> format,
                         QVariantMap metadata)
    : pixels_(std::move(pixels)), format_(std::move(format)), metadata_(std::move(metadata)) {}

int RasterImage::width() const { return pixels_->image.width(); }
int RasterImage::height() const { return pixels_->image.height(); }
const QString& RasterImage::mode() const { return pixels_->mode; }
bool RasterImage::has_alpha() const { return pixels_->image.has_alpha(); }
std::int64_t RasterImage::bytes_per_pixel() const { return VIPS_IMAGE_SIZEOF_PEL(pixels_->image.get_image()); }

std::optional<Resolution> RasterImage::dpi() const {
    const auto found = metadata_.find(QStringLiteral("dpi"));
    if (found == metadata_.end()) return std::nullopt;
    const QPointF value = found->toPointF();
    return Resolution{value.x(), value.y()};
}

void RasterImage::set_dpi(Resolution dpi) {
    metadata_.insert(QStringLiteral("dpi"), QPointF(dpi.x, dpi.y));
}

QString mode_of(const vips::VImage& image) {
    const int bands = image.bands();
    const VipsBandFormat format = image.format();
    const VipsInterpretation interpretation = image.interpretation();
    QString base;
    if (interpretation == VIPS_INTERPRETATION_CMYK && bands >= 4) {
        base = bands == 4 ? QStringLiteral("CMYK") : QStringLiteral("CMYKA");
    } else if (interpretation == VIPS_INTERPRETATION_LAB || interpretation == VIPS_INTERPRETATION_LABS) {
        base = QStringLiteral("LAB");
    } else {
        switch (bands) {
        case 1: base = QStringLiteral("L"); break;
        case 2: base = QStringLiteral("LA"); break;
        case 3: base = QStringLiteral("RGB"); break;
        case 4: base = QStringLiteral("RGBA"); break;
        default: return QStringLiteral("%1-band").arg(bands);
        }
    }
    switch (format) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR: return base;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT: return base == QLatin1String("L") ? QStringLiteral("I;16") : base + QStringLiteral(";16");
    case VIPS_FORMAT_UINT:
    case VIPS_FORMAT_INT: return base == QLatin1String("L") ? QStringLiteral("I") : base + QStringLiteral(";32");
    case VIPS_FORMAT_FLOAT:
    case VIPS_FORMAT_DOUBLE:
        if (base == QLatin1String("L")) return QStringLiteral("F");
        return base == QLatin1String("LAB") ? base : base + QStringLiteral(";F");
    default: return base + QStringLiteral(";?");
    }
}

namespace {

// Whether libvips reads `image` straight from memory already, so that
// copy_memory() hands it back as it is.
bool held_in_memory(const vips::VImage& image) {
    switch (image.get_image()->dtype) {
    case VIPS_IMAGE_SETBUF:
    case VIPS_IMAGE_SETBUF_FOREIGN:
    case VIPS_IMAGE_MMAPIN:
    case VIPS_IMAGE_MMAPINRW: return true;
    default: return false;
    }
}

std::shared_ptr<const VipsPixels> in_memory(const vips::VImage& image) {
    return vips_call([&] {
        // Only work still to be done is watched: watching makes a copy.
        vips::VImage memory = held_in_memory(image) ? image : EvaluationWatch(image).image().copy_memory();
        return std::make_shared<const VipsPixels>(VipsPixels{memory, mode_of(memory)});
    });
}

}  // namespace

RasterImage adopt_pixels(const vips::VImage& image) { return RasterImage(in_memory(image)); }

RasterImage adopt_pixels_like(const vips::VImage& image, const RasterImage& like) {
    return RasterImage(in_memory(image), like.format(), like.metadata());
}
