/*
 * Reads the first image of a TIFF file whose samples are 64-bit floats through libtiff and hands
 * it to libvips as a double image. decode_double_tiff reads the header tags into a Layout and
 * checks the pixel count. It then reads each tile, or each row of the strips, of every plane into
 * one reused block and has place copy it into a single interleaved array of width × height ×
 * samples doubles. That array is copied into a libvips image, tagged scRGB or B_W, and returned
 * inside vips_call as a RasterImage with the TIFF format and any resolution the tags declare.
 * is_double_tiff and tiff_bits_per_sample open the file on their own and read only the Layout.
 */
#include "imaging/formats/DoubleTiff.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/VipsCall.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsRuntime.h"

#include <memory>
#include <tiffio.h>
#include <vector>
#include <vips/vips8>

namespace {

constexpr int DOUBLE_BITS = 64;

struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t format = 0;
    uint16_t planar = 0;
};

// The result of TIFFGetField is not checked, so a missing width or length stays 0; the other four
// tags fall back to libtiff's defaults when absent.
Layout layout_of(TIFF* tiff) {
    Layout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    return layout;
}

// Throws with the first message libtiff reported while the file was open; being noreturn, callers
// can use it as a bare branch.
[[noreturn]] void fail(const TiffMessages& messages, const QString& path) {
    throw ImagingError(plain_decode_failure(messages.first, path));
}

// Copies one decoded block (a strip's rows or a tile) of `block_width` ×
// `rows` into the image, `sample` alone when the planes are separate.
void place(const std::vector<double>& block, std::vector<double>& pixels, const Layout& layout, uint32_t x0,
           uint32_t y0, uint32_t block_width, uint32_t rows, int sample) {
    // With separate planes a block holds one sample per pixel, written at offset `sample` of each
    // target pixel; contiguous blocks hold all samples of a pixel side by side.
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const uint32_t block_samples = separate ? 1 : layout.samples;
    // The bounds clip blocks that hang past the right or bottom edge, since border tiles are still
    // a whole tile_width × tile_height: for a width of 100 and tiles 64 wide, the tile at x0 = 64
    // copies only its first 36 columns.
    for (uint32_t row = 0; row < rows && y0 + row < layout.height; ++row) {
        for (uint32_t column = 0; column < block_width && x0 + column < layout.width; ++column) {
            // Row-major, interleaved index: pixel (5, 2) of a 100-wide, 3-sample image starts at
            // (2 × 100 + 5) × 3 = 615. The source index strides by block_width, the width of the
            // decoded block, not of the image.
            const size_t target = (size_t(y0 + row) * layout.width + x0 + column) * layout.samples;
            const size_t source = (size_t(row) * block_width + column) * block_samples;
            if (separate) {
                pixels[target + size_t(sample)] = block[source];
            } else {
                for (uint16_t s = 0; s < layout.samples; ++s) pixels[target + s] = block[source + s];
            }
        }
    }
}

// The resolution tags, when they name a unit: inches or centimetres.
std::optional<Resolution> declared_dpi(TIFF* tiff) {
    // Both resolutions and an inch or centimetre unit are needed; without a unit the numbers are
    // only an aspect ratio. 118.11 pixels a centimetre times 2.54 gives about 300 dpi.
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_NONE;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) return std::nullopt;
    if (!TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) || !(x > 0) || !(y > 0)) return std::nullopt;
    constexpr double CM_PER_INCH = 2.54;
    if (unit == RESUNIT_INCH) return Resolution{x, y};
    if (unit == RESUNIT_CENTIMETER) return Resolution{x * CM_PER_INCH, y * CM_PER_INCH};
    return std::nullopt;
}

}  // namespace

bool is_double_tiff(const QString& path) {
    TiffMessages messages;
    const TiffHandle tiff = open_tiff_file(path, "r", messages);
    if (!tiff) return false;
    const Layout layout = layout_of(tiff.get());
    // Only 64 bits together with the IEEE float sample format counts; 64-bit integer samples do
    // not.
    return layout.bits == DOUBLE_BITS && layout.format == SAMPLEFORMAT_IEEEFP;
}

RasterImage decode_double_tiff(const QString& path) {
    ensure_vips_started();
    TiffMessages messages;
    const TiffHandle tiff = open_tiff_file(path, "r", messages);
    if (!tiff) fail(messages, path);
    const Layout layout = layout_of(tiff.get());
    // The limit is checked before the pixel vector below is sized from these header numbers.
    check_pixel_limit(layout.width, layout.height);
    if (layout.samples < 1 || layout.samples > 4) {
        throw ImagingError(QStringLiteral("unsupported sample format: 64-bit floating point with %1 samples a pixel")
                               .arg(layout.samples));
    }
    std::vector<double> pixels(size_t(layout.width) * layout.height * layout.samples);
    // Separate planes are read in one full pass per sample, the plane index going to libtiff as
    // the sample argument; contiguous data is one pass with sample 0.
    const int planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    if (TIFFIsTiled(tiff.get())) {
        uint32_t tile_width = 0;
        uint32_t tile_height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tile_height);
        const tmsize_t tile_bytes = TIFFTileSize(tiff.get());
        if (tile_width == 0 || tile_height == 0 || tile_bytes <= 0) fail(messages, path);
        // Bytes divided by 8, plus one, so the block holds at least tile_bytes bytes even when
        // that is not a multiple of 8: 20 bytes gives 3 doubles, 24 bytes.
        std::vector<double> block(size_t(tile_bytes) / sizeof(double) + 1);
        for (int sample = 0; sample < planes; ++sample) {
            for (uint32_t y = 0; y < layout.height; y += tile_height) {
                for (uint32_t x = 0; x < layout.width; x += tile_width) {
                    if (TIFFReadTile(tiff.get(), block.data(), x, y, 0, uint16_t(sample)) < 0) fail(messages, path);
                    place(block, pixels, layout, x, y, tile_width, tile_height, sample);
                }
            }
        }
    } else {
        const tmsize_t row_bytes = TIFFScanlineSize(tiff.get());
        if (row_bytes <= 0) fail(messages, path);
        std::vector<double> block(size_t(row_bytes) / sizeof(double) + 1);
        for (int sample = 0; sample < planes; ++sample) {
            // Rows go in increasing order within each plane, the order libtiff's scanline reading
            // needs for compressed strips.
            for (uint32_t y = 0; y < layout.height; ++y) {
                if (TIFFReadScanline(tiff.get(), block.data(), y, uint16_t(sample)) < 0) fail(messages, path);
                place(block, pixels, layout, 0, y, layout.width, 1, sample);
            }
        }
    }
    return vips_call([&] {
        // Three or four samples are colour in linear light (scRGB); one or two are grey.
        const VipsInterpretation interpretation =
            layout.samples >= 3 ? VIPS_INTERPRETATION_scRGB : VIPS_INTERPRETATION_B_W;
        // libvips copies the buffer, so the pixels vector may be freed when this returns.
        VipsImage* copied = vips_image_new_from_memory_copy(pixels.data(), pixels.size() * sizeof(double),
                                                            int(layout.width), int(layout.height), layout.samples,
                                                            VIPS_FORMAT_DOUBLE);
        if (!copied) throw vips::VError();
        // The copy changes only the interpretation in the header; the pixel values stay as read.
        const vips::VImage image =
            vips::VImage(copied).copy(vips::VImage::option()->set("interpretation", interpretation));
        RasterImage decoded = adopt_pixels(image);
        decoded.set_format(QStringLiteral("TIFF"));
        // The resolution is read from the handle still open, after the pixels.
        if (const std::optional<Resolution> dpi = declared_dpi(tiff.get())) decoded.set_dpi(*dpi);
        return decoded;
    });
}

// Returns the bits whatever the sample format is, libtiff's default when the tag is absent.
std::optional<int> tiff_bits_per_sample(const QString& path) {
    TiffMessages messages;
    const TiffHandle tiff = open_tiff_file(path, "r", messages);
    if (!tiff) return std::nullopt;
    return layout_of(tiff.get()).bits;
}
