#include "imaging/formats/PngEntry.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"
#include "imaging/formats/PngChunkCheck.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/SingleWorker.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsRuntime.h"

#include <QBuffer>
#include <memory>

namespace {

// Qt's readers gave icon frames 8-bit samples and no grey-with-alpha
// layout; the same pictures keep the same modes. Nothing is done to the
// usual 8-bit RGBA entry.
vips::VImage as_icon_frame(vips::VImage pixels) {
    if (pixels.format() != VIPS_FORMAT_UCHAR) {
        pixels = pixels.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true));
    }
    if (pixels.bands() == 2) {
        const vips::VImage grey = pixels.extract_band(0);
        pixels = vips::VImage::bandjoin({grey, grey, grey, pixels.extract_band(1)});
    }
    if (pixels.bands() >= 3) pixels = pixels.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    else pixels = pixels.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    return pixels;
}

}  // namespace

RasterImage decode_png_entry(const QByteArray& bytes) {
    ensure_vips_started();
    if (!is_png(bytes)) throw ImagingError(QStringLiteral("not PNG data"));
    {
        QByteArray view = QByteArray::fromRawData(bytes.constData(), bytes.size());
        QBuffer entry(&view);
        if (entry.open(QIODevice::ReadOnly)) check_png_chunks(entry);
    }
    forget_cached_loads();
    // One worker decodes a PNG as fast as several (its rows come one after
    // the other), and a damaged entry then fails the same way every time.
    const SingleWorker single_worker;
    return vips_decode_call([&] {
        // The blob owns a copy: libvips's operation cache may keep it after
        // `bytes` are gone.
        const std::unique_ptr<VipsArea, void (*)(VipsArea*)> blob(
            VIPS_AREA(vips_blob_copy(bytes.constData(), size_t(bytes.size()))), vips_area_unref);
        const vips::VImage header = vips::VImage::pngload_buffer(
            reinterpret_cast<VipsBlob*>(blob.get()),
            vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR));
        check_pixel_limit(header.width(), header.height());
        const vips::VImage frame = as_icon_frame(header);
        check_memory_to_open(frame.width(), frame.height(), VIPS_IMAGE_SIZEOF_PEL(frame.get_image()), mode_of(frame));
        return adopt_pixels(frame);
    }, QString());
}
