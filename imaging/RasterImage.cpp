/*
 * Holds an image value as a shared, immutable libvips pixel buffer plus its own format, metadata
 * and JPEG original, with any further frames in a FrameSequence shared between copies. The frame
 * accessors fall back to the value itself when there is no sequence, and frame() and with_frames()
 * move between the two forms. mode_of() names a libvips image's mode from its interpretation, band
 * count and sample format. adopt_pixels() and adopt_pixels_like() wrap a libvips image as a new
 * one-frame value once it is wholly in memory.
 */
#include "imaging/RasterImage.h"

#include "imaging/vips/EvaluationWatch.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

#include <QPointF>
#include <stdexcept>

// Every frame of a value, the first included, and how they are played.
struct FrameSequence {
    QList<std::shared_ptr<const VipsPixels>> pixels;
    // Either empty or one entry a frame, as with_frames() checks.
    QList<int> delays_ms;
    int loop_count = 0;
};

RasterImage::RasterImage(std::shared_ptr<const VipsPixels> pixels, std::optional<QString> format,
                         QVariantMap metadata)
    : pixels_(std::move(pixels)), format_(std::move(format)), metadata_(std::move(metadata)) {}

int RasterImage::width() const { return pixels_->image.width(); }
int RasterImage::height() const { return pixels_->image.height(); }
const QString& RasterImage::mode() const { return pixels_->mode; }
bool RasterImage::has_alpha() const { return pixels_->image.has_alpha(); }
std::int64_t RasterImage::bytes_per_pixel() const { return VIPS_IMAGE_SIZEOF_PEL(pixels_->image.get_image()); }

int RasterImage::frame_count() const { return frames_ ? int(frames_->pixels.size()) : 1; }

RasterImage RasterImage::frame(int index) const {
    if (index < 0 || index >= frame_count()) throw std::out_of_range("no such frame");
    // The copy keeps this value's format, metadata and JPEG original.
    RasterImage one = *this;
    if (frames_) one.pixels_ = frames_->pixels[index];
    // Without this even frame(0) would still carry every frame.
    one.frames_.reset();
    // The JPEG original belongs to a picture of one frame only.
    if (index != 0) one.lossless_jpeg_.reset();
    return one;
}

const QList<int>& RasterImage::frame_delays_ms() const {
    // A static empty list, so a reference can be returned when there is no sequence.
    static const QList<int> none;
    return frames_ ? frames_->delays_ms : none;
}

int RasterImage::loop_count() const { return frames_ ? frames_->loop_count : 0; }

std::int64_t RasterImage::all_frames_bytes() const {
    std::int64_t total = 0;
    // Each frame is sized on its own since frames may differ: 100×100 at 4 bytes plus 50×50 at 3
    // bytes gives 40000 + 7500 = 47500.
    for (int index = 0; index < frame_count(); ++index) total += frame(index).pixel_bytes();
    return total;
}

RasterImage RasterImage::with_frames(const QList<RasterImage>& frames, QList<int> delays_ms, int loop_count) {
    if (frames.isEmpty()) throw std::invalid_argument("an image needs a frame");
    if (!delays_ms.isEmpty() && delays_ms.size() != frames.size()) {
        throw std::invalid_argument("one delay a frame");
    }
    // frame(0) strips any frames the first picture carries, and its format and metadata become the
    // result's.
    RasterImage value = frames.first().frame(0);
    if (frames.size() == 1) return value;
    auto sequence = std::make_shared<FrameSequence>();
    // Only the shared pointers are copied; no pixel buffer is duplicated.
    for (const RasterImage& frame : frames) sequence->pixels.append(frame.pixels_);
    sequence->delays_ms = std::move(delays_ms);
    sequence->loop_count = loop_count;
    value.frames_ = std::move(sequence);
    return value;
}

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
    // CMYK needs four bands, the fifth being alpha; a CMYK image with fewer bands is named by its
    // band count.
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
        // More than four bands returns at once, with no sample-format suffix: six bands give
        // "6-band".
        default: return QStringLiteral("%1-band").arg(bands);
        }
    }
    switch (format) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR: return base;
    case VIPS_FORMAT_USHORT:
    // Signed and unsigned samples share a name: one 16-bit band is "I;16", four are "RGBA;16".
    case VIPS_FORMAT_SHORT: return base == QLatin1String("L") ? QStringLiteral("I;16") : base + QStringLiteral(";16");
    case VIPS_FORMAT_UINT:
    case VIPS_FORMAT_INT: return base == QLatin1String("L") ? QStringLiteral("I") : base + QStringLiteral(";32");
    case VIPS_FORMAT_FLOAT:
    case VIPS_FORMAT_DOUBLE:
        if (base == QLatin1String("L")) return QStringLiteral("F");
        // LAB with float samples keeps the bare name "LAB".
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

// A new value with no source format, metadata or JPEG original.
RasterImage adopt_pixels(const vips::VImage& image) { return RasterImage(in_memory(image)); }

// Takes `like`'s format and metadata, but not its frames or JPEG original.
RasterImage adopt_pixels_like(const vips::VImage& image, const RasterImage& like) {
    return RasterImage(in_memory(image), like.format(), like.metadata());
}
