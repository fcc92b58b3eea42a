#include "imaging/ImageDecoder.h"

#include "imaging/IconFrames.h"
#include "imaging/ImageLimits.h"
#include "imaging/MemoryBudget.h"
#include "imaging/ShotMetadata.h"
#include "imaging/formats/BmpHeader.h"
#include "imaging/formats/DeclaredPixels.h"
#include "imaging/formats/DeclaredResolution.h"
#include "imaging/formats/DoubleTiff.h"
#include "imaging/formats/FormatMetadata.h"
#include "imaging/formats/HeifPrimaryItem.h"
#include "imaging/formats/HeifSequence.h"
#include "imaging/formats/HeifSize.h"
#include "imaging/formats/IcnsContainer.h"
#include "imaging/formats/JpegComments.h"
#include "imaging/formats/LosslessJpeg.h"
#include "imaging/formats/PamKind.h"
#include "imaging/formats/PngChunkCheck.h"
#include "imaging/formats/TgaKind.h"
#include "imaging/WorkControl.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/EvaluationWatch.h"
#include "imaging/vips/DecodeHelper.h"
#include "imaging/vips/FrameDecode.h"
#include "imaging/vips/QtImageBridge.h"
#include "imaging/vips/SingleWorker.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "imaging/vips/VipsWarnings.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

namespace {

const QString UNIDENTIFIED = QStringLiteral("cannot identify image file");

// libvips's HEIF and AVIF loader, for files it reads but does not
// recognise by their first bytes.
const char* const HEIF_FILE_LOADER = "VipsForeignLoadHeifFile";

// What Qt's readers give at most. The image Qt reads into is gone once
// its copy is made, and the edit working space counted at open covers it.
constexpr std::int64_t QT_DECODE_BYTES_PER_PIXEL = 4;

// "jpegload" -> "JPEG", "tiffload_source" -> "TIFF".
QString format_from_loader(const char* loader_name) {
    QString nick = QString::fromUtf8(vips_nickname_find(g_type_from_name(loader_name)));
    nick = nick.section(QLatin1Char('_'), 0, 0);
    if (nick.endsWith(QLatin1String("load"))) nick.chop(4);
    if (nick == QLatin1String("jp2k")) return QStringLiteral("JPEG2000");
    return nick.toUpper();
}

// libvips's HEIF loader reads AVIF files too; the compression it reports
// tells the two apart.
QString format_of(const char* loader_name, const vips::VImage& header) {
    const QString format = format_from_loader(loader_name);
    if (format == QLatin1String("HEIF") && header.get_typeof("heif-compression") != 0 &&
        qstrcmp(header.get_string("heif-compression"), "av1") == 0) {
        return QStringLiteral("AVIF");
    }
    return format;
}

// libvips still names a blocked loader when it recognises a file; such files
// go to Qt's readers instead (ImageMagick's claim on BMP, ICO and ICNS, the
// Netpbm loader's on PPM).
bool is_blocked(const char* loader_name) {
    const GType type = g_type_from_name(loader_name);
    if (!type) return true;
    auto* operation_class = VIPS_OPERATION_CLASS(g_type_class_ref(type));
    const bool blocked = (operation_class->flags & VIPS_OPERATION_BLOCKED) != 0;
    g_type_class_unref(operation_class);
    return blocked;
}

// Raised when a decode on several workers ran into trouble.
struct TroubledDecode {};

// A libvips decode's picture, and the EXIF orientation (1 to 8) it turned
// the stored picture by to make it upright.
struct VipsDecode {
    RasterImage image;
    int applied_orientation = 1;
};

// Every frame of a file of several, in place of the first alone. When
// memory cannot hold them all, or the frames cannot be decoded, the first
// stays and its metadata says so: FILE_FRAMES is the file's count, and
// FRAMES_TOO_LARGE is set when memory is the reason. A failure on several
// workers is tried again on one, as the first frame's decode is.
RasterImage with_every_frame(RasterImage first, const QString& path, const char* loader, bool by_name, int count,
                             bool first_try) {
    vips_error_clear();
    try {
        AllFrames all = decode_all_frames(path, loader, by_name, count, first);
        if (first_try && *vips_error_buffer()) throw TroubledDecode{};
        if (all.frames) return std::move(*all.frames);
        first.metadata().insert(FRAMES_TOO_LARGE, all.too_large);
    } catch (const vips::VError&) {
        if (first_try) throw TroubledDecode{};
        vips_error_clear();
    } catch (const ImagingError&) {
        if (first_try) throw TroubledDecode{};
    }
    first.metadata().insert(FILE_FRAMES, count);
    return first;
}

// The file is read once, top to bottom, straight into memory: sequential
// access lets the loader decode as it goes, with no intermediate copy, while
// libvips's worker threads keep the pipeline busy. `first_try` marks the
// decode on libvips's default workers: if anything in the file fails there,
// how far the decoder got before the failure stopped the others, and so
// the message, depends on thread timing (a tiled TIFF names one broken tile
// or two), and so, rarely, does whether the failure is noticed at all (a
// PNG whose checksum fails at its very end). Such a decode raises
// TroubledDecode instead, for the caller to decode again on one worker.
// `by_name` opens the file with `loader` itself rather than the loader
// libvips picks by the file's first bytes.
VipsDecode decode_sequentially(const QString& path, const char* loader, bool by_name, bool first_try) {
    const QByteArray file = QFile::encodeName(path);
    forget_cached_loads();
    return vips_decode_call([&] {
        const vips::VImage header = open_sequentially(file, loader, by_name, vips::VImage::option());
        check_pixel_limit(header.width(), header.height());
        // The pixels arrive in the header's own layout, 16-bit and float
        // samples included.
        check_memory_to_open(header.width(), header.height(), VIPS_IMAGE_SIZEOF_PEL(header.get_image()),
                             mode_of(header));
        vips_error_clear();
        vips::VImage pixels;
        try {
            const EvaluationWatch watch(header);
            pixels = watch.image().copy_memory();
        } catch (const vips::VError&) {
            // A decode stopped on purpose is not tried again.
            stop_if_cancelled();
            if (first_try) throw TroubledDecode{};
            throw;
        }
        if (first_try && *vips_error_buffer()) throw TroubledDecode{};
        // autorot turns the pixels upright and drops the orientation tag, so
        // nothing written later claims another orientation. It reads the
        // pixels out of order, which only the copy in memory allows.
        const int orientation = vips_image_get_orientation(pixels.get_image());
        if (orientation != 1) pixels = pixels.autorot();
        keep_own_metadata_blobs(pixels.get_image());
        const QString format = format_of(loader, header);
        RasterImage image = adopt_pixels(drop_opaque_gif_alpha(pixels, format));
        image.set_format(format);
        if (const auto dpi = declared_resolution(header, format, path)) image.set_dpi(*dpi);
        const int frames = vips_image_get_typeof(header.get_image(), VIPS_META_N_PAGES) != 0
                               ? header.get_int(VIPS_META_N_PAGES)
                               : 1;
        if (frames > 1) image = with_every_frame(std::move(image), path, loader, by_name, frames, first_try);
        return VipsDecode{image, orientation};
    }, path);
}

// At full speed first; a file that fails anywhere is decoded again on one
// worker, strictly in order, which gives it the one outcome it has: the
// same image, or the same message, on every try.
VipsDecode decode_with_vips(const QString& path, const char* loader, bool by_name = false) {
    try {
        return decode_sequentially(path, loader, by_name, true);
    } catch (const TroubledDecode&) {
        vips_error_clear();
    }
    const SingleWorker single_worker;
    return decode_sequentially(path, loader, by_name, false);
}

// libvips's TIFF loader reads 1-, 2- and 4-bit grey and samples of whole
// bytes; a valid TIFF of other samples is told by their size.
RasterImage decode_tiff_with_vips(const QString& path, const char* loader) {
    try {
        return decode_with_vips(path, loader).image;
    } catch (const ImagingError& error) {
        const QString format = QStringLiteral("TIFF");
        if (error.message() != unsupported_kind_message(format, QStringLiteral("samples that are not whole bytes"))) {
            throw;
        }
        const std::optional<int> bits = tiff_bits_per_sample(path);
        if (!bits) throw;
        throw ImagingError(unsupported_kind_message(format, QStringLiteral("%1-bit samples").arg(*bits)));
    }
}

// The kinds of HEIF picture this libheif decodes (HEVC, AV1, and the
// grids, derived and overlay pictures built from them).
bool libheif_decodes(const QByteArray& item_type) {
    static const QByteArrayList decoded = {"hvc1", "av01", "grid", "iden", "iovl"};
    return decoded.contains(item_type);
}

// A HEIF picture of a kind libheif does not decode fails with words about
// seeking, and a file that holds only an animation (libheif reads still
// pictures) with words about a missing box; both are told by their kind
// instead.
RasterImage decode_heif_with_vips(const QString& path, const char* loader, QFile& file, bool by_name) {
    try {
        RasterImage image = decode_with_vips(path, loader, by_name).image;
        // The still picture of an animation is all libheif reads; the
        // animation's frames are counted so that saving over the file can
        // say what would be lost.
        const std::optional<int> frames = sequence_frame_count(file);
        if (frames && *frames > std::max(image.frame_count(), image.metadata().value(FILE_FRAMES, 1).toInt())) {
            image = image.frame(0);
            image.metadata().insert(FILE_FRAMES, *frames);
        }
        return image;
    } catch (const ImagingError&) {
        if (holds_only_a_sequence(file)) {
            const QString format = is_avif_sequence(file) ? QStringLiteral("AVIF") : format_from_loader(loader);
            throw ImagingError(unsupported_kind_message(format, QStringLiteral("animation")));
        }
        const std::optional<QByteArray> type = heif_primary_item_type(file);
        if (!type || libheif_decodes(*type)) throw;
        QString kind = QString::fromLatin1(type->toPercentEncoding());
        if (*type == "unci") {
            kind = heif_has_generic_compression(file) ? QStringLiteral("generic compressed") : QStringLiteral("uncompressed");
        }
        throw ImagingError(unsupported_kind_message(format_from_loader(loader), kind));
    }
}

// What to say of a file that no allowed loader and no Qt reader takes. When
// a blocked loader recognised it, the program refuses that format on purpose
// (SVG, PDF, FITS ...) and says so; ImageMagick claims too many formats to
// name the one it saw.
QString unreadable_message(const char* blocked_loader) {
    if (!blocked_loader) return UNIDENTIFIED;
    const QString format = format_from_loader(blocked_loader);
    if (format.isEmpty() || format.startsWith(QLatin1String("MAGICK"))) return UNIDENTIFIED;
    return QStringLiteral("%1 files are not supported").arg(format);
}

// An icon file's first frame, as the frame walk decodes it: PNG entries
// through libvips, checked against the memory budget from their own header
// (the directory of an ICO says 256 × 256 for anything larger), and the
// JPEG 2000 entries of Mac icons, which are decoded in the helper process.
// The walk that follows then recognises this frame and does not decode it
// again.
std::optional<RasterImage> first_icon_frame(const QString& path) {
    IconFrames frames(path);
    if (!frames.seek(0)) return std::nullopt;
    return frames.copy();
}

// Valid files of formats whose readers here take only some kinds of them
// (Qt's TGA and Netpbm readers) are told by their kind when no reader
// takes them, rather than as unknown.
std::optional<QString> unread_kind_message(QFile& file, const QString& path) {
    if (const std::optional<QString> kind = pam_kind(file)) {
        return unsupported_kind_message(QStringLiteral("PAM"), *kind);
    }
    if (const std::optional<QString> kind = unread_tga_kind(file, path)) {
        return unsupported_kind_message(QStringLiteral("TGA"), *kind);
    }
    return std::nullopt;
}

// `bmp` is what the file's first bytes declare when they read as a BMP
// header; `unreadable` the message for a file Qt does not know either.
RasterImage decode_with_qt(const QString& path, QFile& file, const std::optional<BmpHeader>& bmp,
                           const QString& unreadable) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead()) throw ImagingError(unread_kind_message(file, path).value_or(unreadable));
    const QString format = QString::fromLatin1(reader.format()).toUpper();
    const std::optional<BmpHeader> header = format == QLatin1String("BMP") ? bmp : std::nullopt;
    if (header) check_bmp_header(*header);
    const QSize size = reader.size();
    if (size.isValid()) {
        check_pixel_limit(size.width(), size.height());
        check_memory_to_open(size.width(), size.height(), QT_DECODE_BYTES_PER_PIXEL,
                             QImage::toPixelFormat(reader.imageFormat()).alphaUsage() == QPixelFormat::UsesAlpha
                                 ? QStringLiteral("RGBA")
                                 : QStringLiteral("RGB"));
        check_declared_pixels(path, reader.format(), size);
    }
    if (format == QLatin1String("ICO") || format == QLatin1String("ICNS")) {
        if (std::optional<RasterImage> first = first_icon_frame(path)) return *first;
        // Qt's own read of an ICNS file's first entry could hand JPEG 2000
        // data to a plugin in this process.
        if (format == QLatin1String("ICNS")) throw ImagingError(plain_decode_failure(QString(), path));
    }
    // A damaged file can leave pixels the reader never writes (a BMP whose
    // run-length data ends early), and those would show whatever the memory
    // held before: different on every try, and someone else's data. Readers
    // fill an image of the right size and format in place, so they get one
    // cleared beforehand and the pixels they skip stay black.
    QImage decoded;
    const QImage::Format expected = reader.imageFormat();
    if (size.isValid() && expected != QImage::Format_Invalid) {
        decoded = QImage(size, expected);
        decoded.fill(0);
    }
    if (!reader.read(&decoded) || decoded.isNull()) {
        throw ImagingError(plain_decode_failure(reader.errorString(), path));
    }
    RasterImage image = raster_from_qimage(decoded);
    image.set_format(format);
    if (header && header->dpi) image.set_dpi(*header->dpi);
    return image;
}

// libvips's TIFF loader refuses 64-bit floating-point samples; libtiff
// reads them.
bool is_double_tiff_load(const char* loader, const QString& path) {
    return format_from_loader(loader) == QLatin1String("TIFF") && is_double_tiff(path);
}

// A JPEG's own bytes stay with the image, shared by every copy of it, so
// that turns, mirrors and crops can later be saved without encoding again;
// `applied_orientation` is how libvips turned the stored picture. Its
// comments, which libvips does not read, go into the metadata, for an
// encode to write again.
void keep_jpeg_original(RasterImage& image, QFile& file, int applied_orientation) {
    if (image.format() != QLatin1String("JPEG") || !file.seek(0)) return;
    QByteArray bytes = file.readAll();
    const QList<QByteArray> comments = jpeg_comments(bytes);
    if (!comments.isEmpty()) image.metadata().insert(JPEG_COMMENTS, QVariant::fromValue(comments));
    image.set_lossless_jpeg(
        LosslessJpeg::from_file(std::move(bytes), QSize(image.width(), image.height()), applied_orientation));
}

// Qt's readers that run in the program: BMP behind our own header check,
// the icon formats, whose frames Open walks.
bool qt_reads_in_process(const QByteArray& format) {
    return format == "bmp" || format == "ico" || format == "cur" || format == "icns";
}

// The decoder to name when the file goes to the helper: the JPEG 2000 and
// JPEG XL loaders, and Qt's readers of the other formats; nothing when the
// program decodes the file itself. Qt only looks at the first bytes here.
std::optional<QString> helper_decoder(const QString& path, const char* loader) {
    if (is_helper_loader(loader)) {
        return format_from_loader(loader) == QLatin1String("JXL") ? QStringLiteral("JPEG XL")
                                                                   : QStringLiteral("JPEG 2000");
    }
    if (loader && !is_blocked(loader)) return std::nullopt;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || qt_reads_in_process(reader.format())) return std::nullopt;
    return QString::fromLatin1(reader.format()).toUpper();
}

RasterImage with_file_metadata(RasterImage image, QFile& file) {
    image.metadata().insert(format_metadata(file, image.format().value_or(QString())));
    image.metadata().insert(shot_metadata(image));
    return image;
}

RasterImage decode(const QString& path, bool isolate) {
    ensure_vips_started();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ImagingError(QStringLiteral("cannot open %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    }
    if (file.size() == 0) throw ImagingError(QStringLiteral("cannot identify image file (the file is empty)"));
    check_png_chunks(file);
    check_icns_elements(file);
    const std::optional<BmpHeader> bmp = read_bmp_header(file);
    // The file stays open for the metadata read after the decode: one open
    // for every look the program takes at the file itself.

    const char* loader = vips_foreign_find_load(QFile::encodeName(path).constData());
    vips_error_clear();  // "not a known file format" is expected here
    const bool by_name = is_avif_sequence(file) && g_type_from_name(HEIF_FILE_LOADER) &&
                         (!loader || qstrcmp(loader, HEIF_FILE_LOADER) != 0);
    if (by_name) loader = HEIF_FILE_LOADER;
    if (isolate) {
        if (const std::optional<QString> decoder = helper_decoder(path, loader)) {
            return decode_file_in_helper(path, *decoder);
        }
    }
    const bool allowed = loader && !is_blocked(loader);
    if (allowed && format_from_loader(loader) == QLatin1String("HEIF")) {
        if (const std::optional<QSize> size = heif_declared_size(file)) check_pixel_limit(size->width(), size->height());
    }
    if (!allowed) return with_file_metadata(decode_with_qt(path, file, bmp, unreadable_message(loader)), file);
    if (is_double_tiff_load(loader, path)) return with_file_metadata(decode_double_tiff(path), file);
    const QString format = format_from_loader(loader);
    if (format == QLatin1String("TIFF")) return with_file_metadata(decode_tiff_with_vips(path, loader), file);
    if (format == QLatin1String("HEIF")) {
        return with_file_metadata(decode_heif_with_vips(path, loader, file, by_name), file);
    }
    VipsDecode decoded = decode_with_vips(path, loader);
    RasterImage image = with_file_metadata(std::move(decoded.image), file);
    keep_jpeg_original(image, file, decoded.applied_orientation);
    return image;
}

}  // namespace

RasterImage decode_image(const QString& path) { return decode(path, true); }

RasterImage decode_image_in_this_process(const QString& path) { return decode(path, false); }
