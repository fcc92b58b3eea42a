#include "imaging/formats/IconEntries.h"

#include "imaging/vips/VipsBlobBytes.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsPixels.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

constexpr double MM_PER_INCH = 25.4;
constexpr double ICON_DPI = 72.0;

vips::VImage as_rgba(const RasterImage& image) {
    const vips::VImage& pixels = image.pixels().image;
    const QString& mode = image.mode();
    vips::VImage rgba;
    if (mode == QLatin1String("RGBA")) {
        rgba = pixels;
    } else if (mode == QLatin1String("RGB")) {
        rgba = pixels.bandjoin_const({255});
    } else if (mode == QLatin1String("LA")) {
        const vips::VImage grey = pixels.extract_band(0);
        rgba = vips::VImage::bandjoin({grey, grey, grey, pixels.extract_band(1)});
    } else {
        rgba = vips::VImage::bandjoin({pixels, pixels, pixels}).bandjoin_const({255});
    }
    return rgba.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

bool icon_accepts_mode(const QString& mode) {
    static const QStringList modes{QStringLiteral("L"), QStringLiteral("LA"), QStringLiteral("RGB"),
                                   QStringLiteral("RGBA")};
    return modes.contains(mode);
}

vips::VImage icon_square(const RasterImage& image, int side) { return icon_squares(image, {side}).front(); }

std::vector<vips::VImage> icon_squares(const RasterImage& image, const QList<int>& sides) {
    return vips_call([&] {
        const vips::VImage rgba = as_rgba(image);
        const int width = rgba.width();
        const int height = rgba.height();
        // The pictures fitted so far, in memory, smallest last.
        std::vector<vips::VImage> fitted_so_far;
        std::vector<vips::VImage> squares;
        for (const int side : sides) {
            // Always the rounded fit of the whole image, so the aspect ratio
            // is kept to the pixel however many steps led here.
            const double scale = double(side) / std::max(width, height);
            const int fitted_width = std::clamp(int(std::lround(width * scale)), 1, side);
            const int fitted_height = std::clamp(int(std::lround(height * scale)), 1, side);
            vips::VImage fitted = rgba;
            for (const vips::VImage& made : fitted_so_far) {
                const bool large_enough = made.width() >= fitted_width && made.height() >= fitted_height;
                if (large_enough && made.width() * made.height() < fitted.width() * fitted.height()) fitted = made;
            }
            if (fitted.width() != fitted_width || fitted.height() != fitted_height) {
                // thumbnail_image resamples with Lanczos and premultiplies
                // alpha meanwhile, so no dark fringe grows around
                // transparent areas. The size is forced to the rounded fit,
                // and the pixels are upright already.
                fitted = fitted.thumbnail_image(fitted_width, vips::VImage::option()
                                                                  ->set("height", fitted_height)
                                                                  ->set("size", VIPS_SIZE_FORCE)
                                                                  ->set("no_rotate", true))
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy_memory();
                fitted_so_far.push_back(fitted);
            }
            vips::VImage square = fitted;
            if (fitted_width != side || fitted_height != side) {
                square = fitted.embed((side - fitted_width) / 2, (side - fitted_height) / 2, side, side,
                                      vips::VImage::option()
                                          ->set("extend", VIPS_EXTEND_BACKGROUND)
                                          ->set("background", std::vector<double>{0, 0, 0, 0}));
            }
            squares.push_back(square.cast(VIPS_FORMAT_UCHAR));
        }
        return squares;
    });
}

QByteArray icon_png(const vips::VImage& square) {
    return vips_call([&] {
        // copy() gives a header of our own, so removing fields here cannot
        // reach the image the caller still holds. Icon files have no
        // resolution, but a PNG always states one: every entry says 72 dpi,
        // what an absent resolution reads as, rather than passing on
        // whatever the source file declared.
        vips::VImage entry = square.copy(
            vips::VImage::option()->set("xres", ICON_DPI / MM_PER_INCH)->set("yres", ICON_DPI / MM_PER_INCH));
        char** fields = vips_image_get_fields(entry.get_image());
        for (char** field = fields; *field; ++field) {
            if (g_str_has_prefix(*field, "exif-") || g_str_equal(*field, VIPS_META_ORIENTATION)) {
                entry.remove(*field);
            }
        }
        g_strfreev(fields);
        return take_blob_bytes(entry.pngsave_buffer());
    });
}
