#include "imaging/ImageEncoder.h"

#include "imaging/ColourProfile.h"
#include "imaging/FrameEdits.h"
#include "imaging/WorkControl.h"
#include "imaging/formats/AtomicWrite.h"
#include "imaging/formats/BmpWriter.h"
#include "imaging/formats/IcnsWriter.h"
#include "imaging/formats/IcoWriter.h"
#include "imaging/formats/IconEntries.h"
#include "imaging/formats/JpegComments.h"
#include "imaging/formats/TiffPages.h"
#include "imaging/vips/EvaluationWatch.h"
#include "imaging/vips/VipsBlobBytes.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "imaging/vips/VipsWarnings.h"

#include <QFileInfo>
#include <QStringList>
#include <cmath>

// What each format stores. An encoder writes the pixels as they are held:
// a mode the format cannot hold is refused with "cannot write mode {mode}
// as {FORMAT}" rather than converted, so nothing the user sees is lost
// behind their back (Convert Format is where flattening happens).
//
// | Format | Modes stored                                   | Resolution | Quality |
// |--------|------------------------------------------------|------------|---------|
// | JPEG   | L, RGB, CMYK                                   | JFIF, EXIF | Q       |
// | PNG    | L, LA, RGB, RGBA, I;16, LA;16, RGB;16, RGBA;16 | pHYs       |         |
// | GIF    | L, LA, RGB, RGBA (1)                           |            |         |
// | BMP    | L, LA, RGB, RGBA (2)                           | px/metre   |         |
// | TIFF   | every mode (3)                                 | inches     |         |
// | WEBP   | L, LA, RGB, RGBA (4)                           |            | Q       |
// | ICO    | L, LA, RGB, RGBA (5)                           |            |         |
// | ICNS   | L, LA, RGB, RGBA (5)                           |            |         |
//
// (1) Reduced to 256 colours with one fully transparent colour: that is
//     what a GIF is, not a conversion.
// (2) "L" as 8-bit grey, "RGB" as 24-bit, "RGBA" and "LA" as 32-bit with
//     alpha (BmpWriter.h).
// (3) Any band count and sample type: 8, 16 and 32 bit, float, CMYK, LAB.
//     Compressed as the TIFF file it came from was, else LZW, which every
//     TIFF reader knows.
// GIF and WebP keep every frame of an animation with its delays and loop
// count, TIFF every page.
// (4) WebP has no grey layout; grey is stored as equal colour channels.
// (5) Stored as 32-bit RGBA PNG entries at the icon sizes (IcoWriter.h,
//     IcnsWriter.h).
// 8-bit only everywhere but PNG and TIFF: 16-bit pixels are refused by the
// 8-bit formats rather than quietly cut to 8 bits.
//
// GIF, BMP, ICO and ICNS carry no ICC profile: a picture with a profile
// other than sRGB is written converted to sRGB, as it looks, not as the
// numbers it holds (that is a change of colours, not of mode).
//
// Everything libvips carries with the pixels stays: the savers keep the
// ICC profile ("icc-profile-data") and the EXIF block ("exif-data") because
// their strip option is left off. Two things are set right: the EXIF
// thumbnail, a picture of pixels that may be gone, is dropped, and a JPEG
// gets the comments of the JPEG file the image came from. The pixels are
// upright (the decoder applies the EXIF orientation), so what is written
// says "orientation 1".

namespace {

constexpr double MM_PER_INCH = 25.4;

using EncodeFunction = QByteArray (*)(const RasterImage&, const EncodeOptions&);

struct Encoder {
    QString name;
    QStringList extensions;
    QStringList modes;  // empty: every mode
    EncodeFunction encode;
    bool keeps_frames = false;
    // Whether the file carries the ICC profile; without it the colours are
    // converted to sRGB before writing.
    bool keeps_profile = true;
};

// An encode writes pixels that may differ from those the EXIF thumbnail
// shows (cropped, turned, resized), so the thumbnail goes. libvips rebuilds
// the EXIF block when it saves: the thumbnail from "jpeg-thumbnail-data",
// its directory's entries from the "exif-ifd1-" fields, and it drops the
// block's entries that have no field. (Setting a new block instead would
// make libvips read the orientation from it again.)
void drop_thumbnail(vips::VImage& prepared) {
    VipsImage* header = prepared.get_image();
    gchar** names = vips_image_get_fields(header);
    for (gchar** name = names; *name; ++name) {
        if (g_str_has_prefix(*name, "exif-ifd1-") || g_str_equal(*name, "jpeg-thumbnail-data")) {
            vips_image_remove(header, *name);
        }
    }
    g_strfreev(names);
}

// A header of our own over `pixels` (shared with other values), carrying
// the resolution and an upright orientation. Formats whose resolution fields
// are always written (JPEG, PNG, TIFF) get 72 × 72 when the caller gives
// none: that is what the program reads an absent resolution as, and better
// than libvips's 1 pixel per millimetre.
vips::VImage prepared_header(const vips::VImage& pixels, const EncodeOptions& options) {
    const Resolution dpi = options.dpi.value_or(Resolution{});
    // copy() makes a private header (uncached), so setting fields on it
    // cannot reach the image that other RasterImage values share.
    vips::VImage prepared =
        pixels.copy(vips::VImage::option()->set("xres", dpi.x / MM_PER_INCH)->set("yres", dpi.y / MM_PER_INCH));
    prepared.set(VIPS_META_ORIENTATION, 1);
    prepared.set(VIPS_META_RESOLUTION_UNIT, "in");
    drop_thumbnail(prepared);
    return prepared;
}

// Whether every frame of `image` has the first one's size and mode: then
// libvips writes them as one image of frames stacked top to bottom.
bool frames_stack(const RasterImage& image) {
    for (int index = 1; index < image.frame_count(); ++index) {
        const RasterImage frame = image.frame(index);
        if (frame.width() != image.width() || frame.height() != image.height() || frame.mode() != image.mode()) {
            return false;
        }
    }
    return true;
}

// The image as libvips saves it: a picture of one frame as it is; several
// frames one above the other, "page-height" saying where each ends and
// "delay" and "loop" how an animation plays (pages have no delays).
vips::VImage prepared_for_saving(const RasterImage& image, const EncodeOptions& options) {
    if (image.frame_count() == 1) return prepared_header(image.pixels().image, options);
    std::vector<vips::VImage> frames;
    for (int index = 0; index < image.frame_count(); ++index) frames.push_back(image.frame(index).pixels().image);
    // The joined image takes its header (profile, EXIF) from the first frame.
    vips::VImage prepared =
        prepared_header(vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1)), options);
    prepared.set(VIPS_META_PAGE_HEIGHT, image.height());
    VipsImage* header = prepared.get_image();
    vips_image_remove(header, VIPS_META_N_PAGES);
    vips_image_remove(header, "gif-delay");
    if (image.frame_delays_ms().isEmpty()) {
        vips_image_remove(header, "delay");
    } else {
        prepared.set("delay", std::vector<int>(image.frame_delays_ms().begin(), image.frame_delays_ms().end()));
    }
    prepared.set("loop", image.loop_count());
    return prepared;
}

// A GIF or WebP gets every frame of `image`, which libvips writes only when
// they share one size and mode.
void check_frames_stack(const RasterImage& image, const QString& format) {
    if (!frames_stack(image)) {
        throw ImagingError(QStringLiteral("cannot write frames of different sizes or modes as %1").arg(format));
    }
}

// The bytes `save` makes of the image prepared for saving, its evaluation
// watched by the work on this thread, if any.
template <typename Save>
QByteArray save_prepared(const RasterImage& image, const EncodeOptions& options, Save&& save) {
    return vips_call([&] {
        const EvaluationWatch watch(prepared_for_saving(image, options));
        return take_blob_bytes(save(watch.image()));
    });
}

vips::VOption* quality_option(const EncodeOptions& options) {
    vips::VOption* saver_options = vips::VImage::option();
    if (options.quality) saver_options->set("Q", *options.quality);
    return saver_options;
}

// libvips neither reads nor writes JPEG comments here; the ones the file
// came with are written again.
QByteArray encode_jpeg(const RasterImage& image, const EncodeOptions& options) {
    QByteArray jpeg = save_prepared(
        image, options, [&](const vips::VImage& prepared) { return prepared.jpegsave_buffer(quality_option(options)); });
    add_jpeg_comments(jpeg, image.metadata().value(JPEG_COMMENTS).value<QList<QByteArray>>());
    return jpeg;
}

QByteArray encode_png(const RasterImage& image, const EncodeOptions& options) {
    return save_prepared(image, options, [](const vips::VImage& prepared) { return prepared.pngsave_buffer(); });
}

constexpr int GIF_EFFORT = 4;
constexpr double GIF_DITHER = 1.0;

QByteArray encode_gif(const RasterImage& image, const EncodeOptions& options) {
    // A lighter palette search than libvips's default (effort 7): the
    // lightest one that still keeps a picture of few colours exact (below 4
    // libimagequant drops the colours' lowest bits). Full Floyd-Steinberg
    // dither keeps a photo's gradients free of bands. bench/bench_gif.cpp
    // times it beside Pillow's GIF save. An animation goes through the
    // quantiser in one call, a palette a frame.
    check_frames_stack(image, QStringLiteral("GIF"));
    return save_prepared(image, options, [](const vips::VImage& prepared) {
        return prepared.gifsave_buffer(vips::VImage::option()->set("effort", GIF_EFFORT)->set("dither", GIF_DITHER));
    });
}

// The compression a TIFF file had, when it is one of the lossless schemes
// written for every mode; LZW, which every TIFF reader knows, for anything
// else (a new file, a lossy or a bilevel scheme).
const TiffScheme& tiff_scheme_for(const RasterImage& image) {
    const QString had = image.format() == QLatin1String("TIFF")
                            ? image.metadata().value(QStringLiteral("compression")).toString()
                            : QString();
    for (const TiffScheme& scheme : kept_tiff_schemes()) {
        if (had == QLatin1String(scheme.name)) return scheme;
    }
    for (const TiffScheme& scheme : kept_tiff_schemes()) {
        if (scheme.vips_scheme == VIPS_FOREIGN_TIFF_COMPRESSION_LZW) return scheme;
    }
    throw ImagingError(QStringLiteral("no TIFF compression"));
}

QByteArray encode_tiff(const RasterImage& image, const EncodeOptions& options) {
    const TiffScheme& scheme = tiff_scheme_for(image);
    if (!frames_stack(image)) {
        // Pages of their own sizes, each written by libtiff.
        return vips_call([&] {
            std::vector<vips::VImage> pages;
            for (int index = 0; index < image.frame_count(); ++index) {
                pages.push_back(prepared_header(image.frame(index).pixels().image, options));
            }
            return tiff_of_pages(pages, scheme.tiff_scheme);
        });
    }
    return save_prepared(image, options, [&scheme](const vips::VImage& prepared) {
        return prepared.tiffsave_buffer(vips::VImage::option()
                                            ->set("compression", scheme.vips_scheme)
                                            ->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH));
    });
}

QByteArray encode_webp(const RasterImage& image, const EncodeOptions& options) {
    check_frames_stack(image, QStringLiteral("WebP"));
    return save_prepared(
        image, options, [&](const vips::VImage& prepared) { return prepared.webpsave_buffer(quality_option(options)); });
}

QByteArray encode_bmp_file(const RasterImage& image, const EncodeOptions& options) {
    return encode_bmp(image, options.dpi.value_or(Resolution{}));
}

QByteArray encode_ico_file(const RasterImage& image, const EncodeOptions&) { return encode_ico(image); }

QByteArray encode_icns_file(const RasterImage& image, const EncodeOptions&) { return encode_icns(image); }

const QStringList EIGHT_BIT{QStringLiteral("L"), QStringLiteral("LA"), QStringLiteral("RGB"), QStringLiteral("RGBA")};

const QList<Encoder>& encoders() {
    static const QList<Encoder> table{
        {QStringLiteral("JPEG"), {QStringLiteral(".jpg"), QStringLiteral(".jpeg")},
         {QStringLiteral("L"), QStringLiteral("RGB"), QStringLiteral("CMYK")}, encode_jpeg},
        {QStringLiteral("PNG"), {QStringLiteral(".png")},
         EIGHT_BIT + QStringList{QStringLiteral("I;16"), QStringLiteral("LA;16"), QStringLiteral("RGB;16"),
                                 QStringLiteral("RGBA;16")},
         encode_png},
        {QStringLiteral("GIF"), {QStringLiteral(".gif")}, EIGHT_BIT, encode_gif, true, false},
        {QStringLiteral("BMP"), {QStringLiteral(".bmp")}, EIGHT_BIT, encode_bmp_file, false, false},
        {QStringLiteral("TIFF"), {QStringLiteral(".tiff"), QStringLiteral(".tif")}, {}, encode_tiff, true},
        {QStringLiteral("ICO"), {QStringLiteral(".ico")}, EIGHT_BIT, encode_ico_file, false, false},
        {QStringLiteral("ICNS"), {QStringLiteral(".icns")}, EIGHT_BIT, encode_icns_file, false, false},
        {QStringLiteral("WEBP"), {QStringLiteral(".webp")}, EIGHT_BIT, encode_webp, true},
    };
    return table;
}

// The final suffix of the file name with its dot, lower-cased; empty when
// the name has no dot.
QString extension_of(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

const Encoder& encoder_for_extension(const QString& path) {
    const QString extension = extension_of(path);
    for (const Encoder& encoder : encoders()) {
        if (encoder.extensions.contains(extension)) return encoder;
    }
    throw ImagingError(QStringLiteral("unknown file extension: %1")
                           .arg(extension.isEmpty() ? QStringLiteral("(none)") : extension));
}

const Encoder& encoder_named(const QString& format) {
    const QString name = format.trimmed().toUpper();
    for (const Encoder& encoder : encoders()) {
        if (encoder.name == name) return encoder;
    }
    throw ImagingError(QStringLiteral("unknown image format: %1")
                           .arg(format.isEmpty() ? QStringLiteral("(none)") : format));
}

void check_options(const EncodeOptions& options) {
    if (options.quality && (*options.quality < 1 || *options.quality > 100)) {
        throw ImagingError(QStringLiteral("quality must be from 1 to 100, not %1").arg(*options.quality));
    }
    if (options.dpi) {
        const Resolution dpi = *options.dpi;
        if (!std::isfinite(dpi.x) || !std::isfinite(dpi.y) || dpi.x <= 0 || dpi.y <= 0) {
            throw ImagingError(QStringLiteral("invalid resolution: %1 x %2 dpi").arg(dpi.x).arg(dpi.y));
        }
    }
}

RasterImage in_colours_of(const Encoder& encoder, const RasterImage& image) {
    if (encoder.keeps_profile) return image;
    return edit_every_frame(image, [](const RasterImage& frame) {
        return has_non_srgb_profile(frame) ? converted_to_srgb(frame) : frame;
    });
}

void encode_with(const Encoder& encoder, const RasterImage& image, const QString& path,
                 const EncodeOptions& options) {
    ensure_vips_started();
    check_options(options);
    if (!encoder.modes.isEmpty() && !encoder.modes.contains(image.mode())) {
        throw ImagingError(QStringLiteral("cannot write mode %1 as %2").arg(image.mode(), encoder.name));
    }
    // The whole file is made in memory first, so nothing touches the disk
    // until the encoder has succeeded.
    const RasterImage written = in_colours_of(encoder, image);
    const QByteArray bytes = vips_call_explained([&] { return encoder.encode(written, options); },
                                                 QStringLiteral("cannot encode the image as %1").arg(encoder.name));
    // Stopped now, the file is never touched.
    stop_if_cancelled();
    write_file_atomically(path, bytes);
}

}  // namespace

void encode_image(const RasterImage& image, const QString& path, const EncodeOptions& options) {
    encode_with(encoder_for_extension(path), image, path, options);
}

bool can_encode_extension(const QString& path) {
    const QString extension = extension_of(path);
    for (const Encoder& encoder : encoders()) {
        if (encoder.extensions.contains(extension)) return true;
    }
    return false;
}

void encode_image_as(const RasterImage& image, const QString& path, const QString& format,
                     const EncodeOptions& options) {
    encode_with(encoder_named(format), image, path, options);
}

bool format_keeps_profile(const QString& format) { return encoder_named(format).keeps_profile; }

RasterImage in_format_colours(const RasterImage& image, const QString& format) {
    return in_colours_of(encoder_named(format), image);
}

bool extension_keeps_frames(const QString& path) {
    return can_encode_extension(path) && encoder_for_extension(path).keeps_frames;
}

bool format_keeps_frames(const QString& format) {
    try {
        return encoder_named(format).keeps_frames;
    } catch (const ImagingError&) {
        return false;
    }
}
