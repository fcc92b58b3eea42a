#include "imaging/LosslessJpegWriter.h"

#include "imaging/formats/AtomicWrite.h"
#include "imaging/formats/JpegMetadataPatch.h"

#include <turbojpeg.h>
#include <vector>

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
    return -1;
}

const unsigned char* data_of(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }

std::optional<QByteArray> transformed(const LosslessJpeg& jpeg) {
    const int operation = transform_operation(jpeg.orientation());
    if (operation < 0) return std::nullopt;
    tjtransform transform{};
    transform.op = operation;
    transform.options = TJXOPT_PERFECT;
    if (jpeg.is_cropped()) {
        transform.options |= TJXOPT_CROP;
        transform.r = tjregion{jpeg.crop().x(), jpeg.crop().y(), jpeg.crop().width(), jpeg.crop().height()};
    }
    tjhandle handle = tjInitTransform();
    if (!handle) return std::nullopt;
    unsigned char* output = nullptr;
    unsigned long output_size = 0;
    const QByteArray& source = jpeg.original().bytes;
    const int failed = tjTransform(handle, data_of(source), static_cast<unsigned long>(source.size()), 1, &output,
                                   &output_size, &transform, 0);
    tjDestroy(handle);
    std::optional<QByteArray> result;
    if (failed == 0 && output) result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(output_size));
    tjFree(output);
    return result;
}

// The written file read back before it replaces anything: its header gives
// the expected size, and its whole entropy-coded data decodes (at an eighth
// of the size, which reads every coefficient but spends little on the
// inverse transform) without a single warning.
bool decodes_at(const QByteArray& file, const QSize& size) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    bool good = tjDecompressHeader3(handle, data_of(file), static_cast<unsigned long>(file.size()), &width, &height,
                                    &subsampling, &colorspace) == 0 &&
                QSize(width, height) == size;
    if (good) {
        const tjscalingfactor eighth{1, 8};
        const int scaled_width = TJSCALED(width, eighth), scaled_height = TJSCALED(height, eighth);
        const int format = colorspace == TJCS_GRAY                               ? TJPF_GRAY
                           : colorspace == TJCS_CMYK || colorspace == TJCS_YCCK ? TJPF_CMYK
                                                                                 : TJPF_RGB;
        std::vector<unsigned char> pixels(size_t(scaled_width) * size_t(scaled_height) * size_t(tjPixelSize[format]));
        good = tjDecompress2(handle, data_of(file), static_cast<unsigned long>(file.size()), pixels.data(),
                             scaled_width, 0, scaled_height, format, TJFLAG_STOPONWARNING) == 0;
    }
    tjDestroy(handle);
    return good;
}

}  // namespace

std::optional<QByteArray> transform_jpeg_losslessly(const LosslessJpeg& jpeg, std::optional<Resolution> dpi) {
    if (!jpeg.crop_on_grid()) return std::nullopt;
    std::optional<QByteArray> file = transformed(jpeg);
    if (!file) return std::nullopt;
    patch_jpeg_metadata(*file, JpegMetadataUpdate{jpeg.size(), dpi, !jpeg.is_unchanged()});
    if (!decodes_at(*file, jpeg.size())) return std::nullopt;
    return file;
}

bool save_jpeg_losslessly(const RasterImage& image, const QString& path, std::optional<Resolution> dpi) {
    const std::optional<LosslessJpeg>& jpeg = image.lossless_jpeg();
    if (!jpeg || jpeg->size() != QSize(image.width(), image.height())) return false;
    const std::optional<QByteArray> file = transform_jpeg_losslessly(*jpeg, dpi);
    if (!file) return false;
    write_file_atomically(path, *file);
    return true;
}
