#include "imaging/DisplayConversion.h"

#include "imaging/pixels/ColourTransform.h"
#include "imaging/pixels/StandardRgb.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

#include <cstdlib>
#include <optional>
#include <sys/mman.h>

namespace {

// Three 8-bit bands, ready to export: the colour as the screen shows it,
// laid over white through the alpha the screen shows it by.
vips::VImage display_bands(const RasterImage& image, const DisplayColour& colour) {
    const vips::VImage& pixels = image.pixels().image;
    const vips::VImage rgb = display_rgb8(pixels, colour);
    const std::optional<vips::VImage> alpha = shown_alpha8(pixels);
    if (!alpha) return rgb;
    return vips::VImage::bandjoin({rgb, *alpha})
        .flatten(vips::VImage::option()
                     ->set("background", std::vector<double>{255, 255, 255})
                     ->set("max_alpha", 255.0))
        .cast(VIPS_FORMAT_UCHAR);
}

// Three 8-bit bands as Format_RGB32 pixels: 0xffRRGGBB as one native
// 32-bit word. An opaque byte joined in front gives X, R, G, B, which is
// that word in big-endian order; on a little-endian machine swapping each
// word's bytes turns it into B, G, R, X. Both are single fast passes, much
// quicker than joining four separate bands.
vips::VImage rgb32_pixels(const vips::VImage& rgb) {
    const vips::VImage xrgb = vips::VImage::bandjoin({rgb[0].new_from_image(255), rgb});
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return xrgb.copy(vips::VImage::option()->set("format", VIPS_FORMAT_UINT)->set("bands", 1)).byteswap();
#else
    return xrgb;
#endif
}

// `bands` rendered into a buffer of libvips's that the QImage takes over:
// no second copy.
QImage adopt_rendered(const vips::VImage& bands, QImage::Format format) {
    size_t size = 0;
    void* data = bands.write_to_memory(&size);
    const int width = bands.width();
    const int height = bands.height();
    const int stride = width * bands.bands();
    if (size != size_t(stride) * height) {
        g_free(data);
        throw ImagingError(QStringLiteral("unexpected display buffer size"));
    }
    return QImage(static_cast<uchar*>(data), width, height, stride, format, g_free, data);
}

// Memory for a full-resolution bitmap, in 2 MiB pages where the system
// offers them. A 24-megapixel bitmap is 96 MiB, and faulting that in 4 KiB
// page by page costs more than computing its pixels.
void* bitmap_memory(size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;
    void* memory = nullptr;
    if (bytes >= HUGE_PAGE && posix_memalign(&memory, HUGE_PAGE, bytes) == 0) {
        madvise(memory, bytes, MADV_HUGEPAGE);  // only advice: plain pages still work
        return memory;
    }
#endif
    return std::malloc(bytes);
}

// An opaque bitmap's memory, owned by the QImage wrapping it.
QImage new_rgb32_bitmap(int width, int height) {
    const size_t bytes = size_t(width) * height * 4;
    void* memory = bitmap_memory(bytes);
    if (!memory) throw ImagingError(QStringLiteral("out of memory for the display bitmap"));
    return QImage(static_cast<uchar*>(memory), width, height, width * 4, QImage::Format_RGB32,
                  [](void* owned) { std::free(owned); }, memory);
}

// RGB32 pixels rendered by libvips straight into the memory of a QImage.
QImage render_rgb32(const vips::VImage& pixels) {
    if (VIPS_IMAGE_SIZEOF_PEL(pixels.get_image()) != 4) throw ImagingError(QStringLiteral("unexpected display pixel size"));
    QImage image = new_rgb32_bitmap(pixels.width(), pixels.height());
    vips::VImage target = vips::VImage::new_from_memory(image.bits(), size_t(image.sizeInBytes()), pixels.width(),
                                                        pixels.height(), pixels.bands(), pixels.format());
    if (vips_image_write(pixels.get_image(), target.get_image()) != 0) throw vips::VError();
    return image;
}

// A picture shown through its own profile, opaque: lcms2 writes the words
// into the bitmap itself, which saves an 8-bit copy and a pass of libvips.
std::optional<QImage> transformed_rgb32(const vips::VImage& pixels, const DisplayColour& colour) {
    if (!colour.managed || shown_alpha8(pixels) || embedded_profile_of(pixels) != EmbeddedProfile::usable) {
        return std::nullopt;
    }
    QImage image = new_rgb32_bitmap(pixels.width(), pixels.height());
    if (!display_rgb32_into(pixels, colour, image.bits(), size_t(image.bytesPerLine()))) return std::nullopt;
    return image;
}

}  // namespace

QImage to_display_rgb(const RasterImage& image, const DisplayColour& colour) {
    return vips_call([&] { return adopt_rendered(display_bands(image, colour), QImage::Format_RGB888); });
}

QImage to_display_rgb32(const RasterImage& image, const DisplayColour& colour) {
    return vips_call([&] {
        if (std::optional<QImage> direct = transformed_rgb32(image.pixels().image, colour)) return std::move(*direct);
        return render_rgb32(rgb32_pixels(display_bands(image, colour)));
    });
}
