/*
 * Checks data held in memory for the JP2 signature and decodes it with libvips's JPEG 2000 loader.
 * decode_jpeg2000 hands the data to the helper process; decode_jpeg2000_in_this_process does the
 * load here and checks the header's size against the pixel limit before it adopts the pixels.
 */
#include "imaging/formats/Jpeg2000Entry.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/DecodeHelper.h"
#include "imaging/vips/SingleWorker.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsRuntime.h"
#include "imaging/vips/VipsWarnings.h"

#include <memory>

bool is_jpeg2000(const QByteArray& bytes) {
    // The length is passed explicitly because the literal contains NUL bytes, which would
    // otherwise end it early.
    static const QByteArray jp2_signature("\x00\x00\x00\x0c" "jP  \r\n\x87\n", 12);
    return bytes.startsWith(jp2_signature);
}

RasterImage decode_jpeg2000(const QByteArray& bytes) {
    if (!is_jpeg2000(bytes)) throw ImagingError(QStringLiteral("not JPEG 2000 data"));
    return decode_jpeg2000_in_helper(bytes);
}

RasterImage decode_jpeg2000_in_this_process(const QByteArray& bytes) {
    ensure_vips_started();
    if (!is_jpeg2000(bytes)) throw ImagingError(QStringLiteral("not JPEG 2000 data"));
    forget_cached_loads();
    const SingleWorker single_worker;
    return vips_decode_call([&] {
        // The blob owns a copy: libvips's operation cache may keep it after
        // `bytes` are gone.
        const std::unique_ptr<VipsArea, void (*)(VipsArea*)> blob(
            VIPS_AREA(vips_blob_copy(bytes.constData(), size_t(bytes.size()))), vips_area_unref);
        const vips::VImage header = vips::VImage::jp2kload_buffer(
            reinterpret_cast<VipsBlob*>(blob.get()), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
        // This throws before adopt_pixels runs, so a header that is too large never has its pixels
        // decoded.
        check_pixel_limit(header.width(), header.height());
        return adopt_pixels(header);
    }, QString());
}
