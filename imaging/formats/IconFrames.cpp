#include "imaging/IconFrames.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/FileBytes.h"
#include "imaging/formats/IcnsContainer.h"
#include "imaging/formats/Jpeg2000Entry.h"
#include "imaging/formats/PngChunkCheck.h"
#include "imaging/formats/PngEntry.h"
#include "imaging/formats/StoredPictureSize.h"
#include "imaging/vips/QtImageBridge.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace {

// Qt's ICNS reader hands an entry it does not decode itself to whichever
// image plugin claims it: a "jp2" plugin, when one is installed, would
// decode JPEG 2000 in this process.
bool qt_reads_jpeg2000() {
    static const bool reads = QImageReader::supportedImageFormats().contains("jp2");
    return reads;
}

// Enough of an entry's data to tell whether it is there at all.
constexpr qint64 SIGNATURE_BYTES = 12;

// Device, inode, size and modification time to the nanosecond: a file
// written or replaced since reads differently. Empty when there is no file.
QString file_identity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return QString::number(info.st_dev) + QLatin1Char(':') + QString::number(info.st_ino) + QLatin1Char(':') +
           QString::number(info.st_size) + QLatin1Char(':') + QString::number(info.st_mtim.tv_sec) +
           QLatin1Char('.') + QString::number(info.st_mtim.tv_nsec);
}

// The same pixels, carrying the name of the entry they were decoded from.
RasterImage named_entry(const RasterImage& image, const QString& name) {
    return RasterImage(std::make_shared<const VipsPixels>(VipsPixels{image.pixels().image, image.mode(), name}),
                       image.format(), image.metadata());
}

}  // namespace

IconFrames::IconFrames(const QString& path)
    : path_(path), file_identity_(file_identity(path)), reader_(std::make_unique<QImageReader>(path)) {
    ensure_vips_started();
    {
        QFile file(path);
        // The decoder refuses such files before Qt reads them; a file that
        // changed since, or that is walked without that decode, is refused
        // here the same way.
        if (file.open(QIODevice::ReadOnly)) {
            check_png_chunks(file);
            check_icns_elements(file);
        }
    }
    reader_->setDecideFormatFromContent(true);
    if (!reader_->canRead()) {
        const QString message = QStringLiteral("cannot read frames: %1").arg(reader_->errorString());
        if (reader_->error() == QImageReader::UnsupportedFormatError) throw UnknownFrameFormat(message);
        throw ImagingError(message);
    }
    // A file of another format named .ico or .icns is one picture, which
    // the open already decoded; Qt's readers that run only in the decode
    // helper (TGA, Netpbm, XPM ...) never read it here. Nor does Qt's TIFF
    // reader, which allocates whatever sample counts a file declares (171 GB
    // for a 300-byte file): libvips already read that picture, within limits.
    static const QByteArrayList in_process = {"ico", "cur", "icns", "bmp", "png", "jpeg", "gif", "webp"};
    if (!in_process.contains(reader_->format())) {
        throw UnknownFrameFormat(QStringLiteral("cannot read frames: %1 files have one picture")
                                     .arg(QString::fromLatin1(reader_->format()).toUpper()));
    }
    format_ = QString::fromLatin1(reader_->format()).toUpper();
}

int IconFrames::frame_count() const {
    // Plugins that cannot count their images report 0: such a file has one.
    return std::max(reader_->imageCount(), 1);
}

bool IconFrames::seek(int frame_number) {
    // Only the frame found last is held, never the one before it while the
    // next one decodes.
    current_ = QImage();
    decoded_.reset();
    const int count = reader_->imageCount();
    if (frame_number < 0 || frame_number >= frame_count()) return false;
    if (count > 1 && !reader_->jumpToImage(frame_number)) return false;
    current_number_ = frame_number;
    if (std::optional<RasterImage> entry = decoded_entry(frame_number)) {
        decoded_ = named_entry(*entry, entry_name(frame_number));
        return true;
    }
    // An entry whose data is not found where the walk above looks for it
    // may be JPEG 2000 too; Qt would decode it here if it could.
    if (format_ == QLatin1String("ICNS") && qt_reads_jpeg2000() && !icns_entry_start(frame_number, SIGNATURE_BYTES)) {
        return false;
    }
    const QSize declared = reader_->size();
    if (declared.isValid() && std::int64_t(declared.width()) * declared.height() > MAX_IMAGE_PIXELS) return false;
    QImage frame = reader_->read();
    if (frame.isNull()) return false;
    current_ = std::move(frame);
    return true;
}

QSize IconFrames::size() const {
    return decoded_ ? QSize(decoded_->width(), decoded_->height()) : current_.size();
}

RasterImage IconFrames::copy() const {
    if (current_.isNull() && !decoded_) throw ImagingError(QStringLiteral("no frame selected"));
    RasterImage image = decoded_ ? *decoded_ : named_entry(raster_from_qimage(current_), entry_name(current_number_));
    image.set_format(format_);
    return image;
}

std::optional<RasterImage> IconFrames::copy_of_decoded(const RasterImage& image, int frame_number) const {
    if (file_identity_.isEmpty() || image.pixels().icon_entry != entry_name(frame_number)) return std::nullopt;
    // What copy() would give: the pixels and the file's format, nothing
    // that the open's decode added besides.
    RasterImage frame = image.frame(0);
    frame.metadata() = QVariantMap();
    if (frame.lossless_jpeg()) frame.set_lossless_jpeg(std::nullopt);
    frame.set_format(format_);
    return frame;
}

QString IconFrames::entry_name(int frame_number) const {
    return file_identity_ + QLatin1Char('#') + QString::number(frame_number);
}

std::optional<QSize> IconFrames::stored_size(int frame_number) {
    if (frame_number < 0 || frame_number >= frame_count()) return std::nullopt;
    if (format_ == QLatin1String("ICO")) {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return ico_entry_png_size(file, frame_number);
    }
    const std::optional<QByteArray> start = icns_entry_start(frame_number, STORED_SIZE_BYTES);
    if (!start) return std::nullopt;
    return stored_picture_size(*start);
}

// Qt's reader names each frame by its element type ("ic08"), which is where
// the bytes are found again: up to `bytes` of them from the start of the
// element's data. The reader stays on `frame_number`.
std::optional<QByteArray> IconFrames::icns_entry_start(int frame_number, qint64 bytes) {
    if (format_ != QLatin1String("ICNS")) return std::nullopt;
    if (reader_->imageCount() > 1 && !reader_->jumpToImage(frame_number)) return std::nullopt;
    const QByteArray type = reader_->subType();
    if (type.size() != 4) return std::nullopt;  // inside a variant container ("tile-ic08")
    const int occurrence = same_type_before(frame_number, type);

    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<IcnsElement> element = find_icns_element(file, type, occurrence);
    if (!element) return std::nullopt;
    return read_exactly(file, element->data_offset, std::min(element->data_length, bytes));
}

// The entries libvips decodes: PNG pictures, in either format (a PNG file
// named .ico is one), and the JPEG 2000 pictures of ICNS files, which are
// decoded in the helper process only, never by a Qt plugin in this one,
// whatever plugins are installed. Nothing for the others, which Qt's reader
// decodes. The reader stays on `frame_number`.
std::optional<RasterImage> IconFrames::decoded_entry(int frame_number) {
    const std::optional<QByteArray> data = entry_data(frame_number);
    if (!data) return std::nullopt;
    if (is_png(*data)) return decode_png_entry(*data);
    if (format_ == QLatin1String("ICNS") && is_jpeg2000(*data)) return decode_jpeg2000(*data);
    return std::nullopt;
}

// The bytes of entry `frame_number`; nothing when they do not lie wholly
// inside the file.
std::optional<QByteArray> IconFrames::entry_data(int frame_number) {
    if (format_ == QLatin1String("ICNS")) return icns_entry_start(frame_number, std::numeric_limits<qint64>::max());
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (format_ == QLatin1String("ICO")) return ico_entry_data(file, frame_number);
    if (format_ == QLatin1String("PNG") && frame_number == 0) return file.readAll();
    return std::nullopt;
}

// An icon file names each size once, but nothing keeps a file from repeating
// a type: the n-th frame of a type is the n-th element of it.
int IconFrames::same_type_before(int frame_number, const QByteArray& type) {
    int same = 0;
    for (int i = 0; i < frame_number; ++i) {
        if (reader_->jumpToImage(i) && reader_->subType() == type) ++same;
    }
    if (frame_number > 0) reader_->jumpToImage(frame_number);
    return same;
}
