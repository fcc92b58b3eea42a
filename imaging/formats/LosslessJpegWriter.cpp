/*
 * Saves a picture as JPEG without encoding again: its LosslessJpeg becomes one TurboJPEG transform
 * of orientation and optional crop, the result's metadata is patched for the new size and
 * resolution, and the new file is decoded and compared with the shown pixels before being written
 * atomically. Any step that cannot be done exactly returns false or nothing without writing a
 * file.
 */
#include "imaging/LosslessJpegWriter.h"

#include "imaging/WorkControl.h"
#include "imaging/formats/AtomicWrite.h"
#include "imaging/formats/JpegMetadataPatch.h"
#include "imaging/formats/JpegPictureCheck.h"
#include "imaging/vips/VipsPixels.h"

#include <turbojpeg.h>

namespace {

// TurboJPEG's name for each of the eight orientations.
int transform_operation(const Orientation& orientation) {
    const std::pair<Orientation, int> operations[] = {
        {Orientation(), TJXOP_NONE},
        {Orientation::mirror(true), TJXOP_HFLIP},
        {Orientation::mirror(false), TJXOP_VFLIP},
        {Orientation::from_exif(5), TJXOP_TRANSPOSE},
        {Orientation::from_exif(7), TJXOP_TRANSVERSE},
        {Orientation::quarter_turn(90), TJXOP_ROT90},
        {Orientation::quarter_turn(180), TJXOP_ROT180},
        {Orientation::quarter_turn(-90), TJXOP_ROT270},
    };
    for (const auto& [candidate, operation] : operations) {
        if (candidate == orientation) return operation;
    }
    // An orientation outside the table gives -1, and transformed() then gives nothing.
    return -1;
}

const unsigned char* data_of(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }

std::optional<QByteArray> transformed(const LosslessJpeg& jpeg) {
    const int operation = transform_operation(jpeg.orientation());
    if (operation < 0) return std::nullopt;
    tjtransform transform{};
    transform.op = operation;
    // TJXOPT_PERFECT makes the transform fail rather than drop partial edge blocks it cannot move,
    // so the output is exact or there is none.
    transform.options = TJXOPT_PERFECT;
    if (jpeg.is_cropped()) {
        transform.options |= TJXOPT_CROP;
        // The region is in the turned picture's pixels, the same coordinates LosslessJpeg keeps
        // its crop in.
        transform.r = tjregion{jpeg.crop().x(), jpeg.crop().y(), jpeg.crop().width(), jpeg.crop().height()};
    }
    tjhandle handle = tjInitTransform();
    if (!handle) return std::nullopt;
    unsigned char* output = nullptr;
    unsigned long output_size = 0;
    const QByteArray& source = jpeg.original().bytes;
    // One transform with no flags; TurboJPEG allocates `output` itself.
    const int failed = tjTransform(handle, data_of(source), static_cast<unsigned long>(source.size()), 1, &output,
                                   &output_size, &transform, 0);
    tjDestroy(handle);
    std::optional<QByteArray> result;
    if (failed == 0 && output) result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(output_size));
    // The bytes were copied into `result` above, so the buffer is released here on every path.
    tjFree(output);
    return result;
}

std::optional<QByteArray> transform_jpeg_losslessly(const LosslessJpeg& jpeg, std::optional<Resolution> dpi) {
    // An off-grid left or top edge cannot be kept exactly by a block-copying crop, so no transform
    // is tried.
    if (!jpeg.crop_on_grid()) return std::nullopt;
    std::optional<QByteArray> file = transformed(jpeg);
    if (!file) return std::nullopt;
    // The metadata is told the new size, the resolution to record and whether the picture differs
    // from the one stored.
    patch_jpeg_metadata(*file, JpegMetadataUpdate{jpeg.size(), dpi, !jpeg.is_unchanged()});
    return file;
}

}  // namespace

bool save_jpeg_losslessly(const RasterImage& image, const QString& path, std::optional<Resolution> dpi) {
    const std::optional<LosslessJpeg>& jpeg = image.lossless_jpeg();
    // A size other than the one the transform will produce means the shown picture is not this
    // file turned and cropped.
    if (!jpeg || jpeg->size() != QSize(image.width(), image.height())) return false;
    const std::optional<QByteArray> file = transform_jpeg_losslessly(*jpeg, dpi);
    // The written file read back before it replaces anything: the picture
    // it holds must be the one shown.
    if (!file || !jpeg_shows(*file, image.pixels().image)) return false;
    // Checked after the costly transform and comparison, before any file is touched.
    stop_if_cancelled();
    write_file_atomically(path, *file);
    return true;
}
