#include "imaging/ReducedDecode.h"

#include "imaging/ImageLimits.h"
#include "imaging/MemoryBudget.h"
#include "imaging/WorkControl.h"
#include "imaging/vips/FrameDecode.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"

#include <QFile>

namespace {

enum class QuickKind { none, shrink_on_load, embedded_preview };

// libvips's JPEG and WebP loaders decode straight at a reduced size; HEIF
// files of cameras and phones carry a preview of their own.
QuickKind quick_kind(const QByteArray& file) {
    const char* loader = vips_foreign_find_load(file.constData());
    vips_error_clear();  // "not a known file format" is expected here
    if (!loader) return QuickKind::none;
    const QByteArray nick = vips_nickname_find(g_type_from_name(loader));
    if (nick.startsWith("jpegload") || nick.startsWith("webpload")) return QuickKind::shrink_on_load;
    if (nick.startsWith("heifload")) return QuickKind::embedded_preview;
    return QuickKind::none;
}

// The upright size: orientations 5 to 8 turn the stored picture a quarter.
QSize upright_size(const vips::VImage& header) {
    const int orientation = vips_image_get_orientation(header.get_image());
    return orientation >= 5 ? QSize(header.height(), header.width()) : QSize(header.width(), header.height());
}

std::optional<QSize> large_photo_size(const QByteArray& file, QSize bounds) {
    if (quick_kind(file) == QuickKind::none) return std::nullopt;
    const vips::VImage header =
        vips::VImage::new_from_file(file.constData(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    const QSize size = upright_size(header);
    if (size.width() <= bounds.width() && size.height() <= bounds.height()) return std::nullopt;
    check_pixel_limit(header.width(), header.height());
    check_memory_to_open(header.width(), header.height(), VIPS_IMAGE_SIZEOF_PEL(header.get_image()), mode_of(header));
    return size;
}

vips::VOption* fitting(QSize bounds) {
    return vips::VImage::option()->set("height", bounds.height())->set("size", VIPS_SIZE_DOWN);
}

std::optional<vips::VImage> reduced(const QByteArray& file, QSize bounds, QSize full) {
    if (quick_kind(file) == QuickKind::shrink_on_load) {
        return vips::VImage::thumbnail(file.constData(), bounds.width(), fitting(bounds));
    }
    const vips::VImage preview =
        vips::VImage::new_from_file(file.constData(), vips::VImage::option()->set("thumbnail", true));
    // Without a preview the loader hands out the full picture: no quicker.
    if (upright_size(preview).width() >= full.width()) return std::nullopt;
    return preview.thumbnail_image(bounds.width(), fitting(bounds));
}

}  // namespace

std::optional<QSize> quick_reduced_full_size(const QString& path, QSize bounds) {
    ensure_vips_started();
    // The file as it is now, not a header libvips read before.
    forget_cached_loads();
    try {
        return large_photo_size(QFile::encodeName(path), bounds);
    } catch (const vips::VError&) {
        vips_error_clear();
    } catch (const ImagingError&) {
    }
    return std::nullopt;
}

std::optional<ReducedPicture> decode_reduced(const QString& path, QSize bounds, QSize full) {
    ensure_vips_started();
    const QByteArray file = QFile::encodeName(path);
    forget_cached_loads();
    std::optional<ReducedPicture> picture;
    try {
        if (full.width() <= bounds.width() && full.height() <= bounds.height()) return std::nullopt;
        const std::optional<vips::VImage> image = reduced(file, bounds, full);
        // Made in memory here: nothing goes on reading the file.
        if (image) {
            picture = ReducedPicture{adopt_pixels(*image), full};
            keep_own_metadata_blobs(picture->image.pixels().image.get_image());
        }
    } catch (const vips::VError&) {
        vips_error_clear();
        picture.reset();
    } catch (const WorkCancelled&) {
        throw;
    } catch (const ImagingError&) {
        picture.reset();
    }
    stop_if_cancelled();
    return picture;
}
