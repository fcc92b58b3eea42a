/*
 * Decodes every frame of a file that has several, wholly into memory, once memory has been found
 * to hold them all. decode_all_frames first opens the frames without decoding them. It tries one
 * tall image of stacked pages and falls back to one image a page, then weighs what all of them
 * would cost against the memory usable now. Only after that are the pixels copied into memory, the
 * tall image cut into frames, each frame turned upright and the delays and loop count read. The
 * first frame of the result takes the format and metadata of the frame decoded alone.
 */
#include "imaging/vips/FrameDecode.h"

#include "imaging/AvailableMemory.h"
#include "imaging/ImageLimits.h"
#include "imaging/MemoryBudget.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"

#include <QFile>
#include <vector>

vips::VImage open_sequentially(const QByteArray& file, const char* loader, bool by_name, vips::VOption* options) {
    // The caller's options object is filled in place, so sequential access and fail-on-error join
    // whatever it already set ("n" or "page"). By name, the loader's type name is turned into its
    // operation nickname and called directly, so the file's first bytes are not consulted.
    options->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    if (!by_name) return vips::VImage::new_from_file(file.constData(), options);
    vips::VImage out;
    vips::VImage::call(vips_nickname_find(g_type_from_name(loader)),
                       options->set("filename", file.constData())->set("out", &out));
    return out;
}

namespace {

// The frames as libvips opens them, not yet decoded: one tall image of
// frames stacked top to bottom when they share a size, else one image a page.
struct OpenedFrames {
    std::vector<vips::VImage> images;
    int page_height = 0;  // of the tall image; 0 for pages opened one by one
};

OpenedFrames open_every_frame(const QByteArray& file, const char* loader, bool by_name, int count) {
    try {
        // "n" = -1 opens every page. The tall image is kept only when its height is exactly
        // page_height × count, counted in 64 bits: 10 frames of 200 rows need a height of 2000,
        // and any other page count falls back to pages opened one by one.
        vips::VImage tall = open_sequentially(file, loader, by_name, vips::VImage::option()->set("n", -1));
        const int page_height = vips_image_get_page_height(tall.get_image());
        if (page_height > 0 && std::int64_t(page_height) * count == tall.height()) return {{tall}, page_height};
    } catch (const vips::VError&) {
        // Pages of different sizes (a TIFF's) open only one by one.
        vips_error_clear();
    }
    OpenedFrames pages;
    // Each page gets its own options object; a page that fails to open throws vips::VError to the
    // caller.
    for (int page = 0; page < count; ++page) {
        pages.images.push_back(open_sequentially(file, loader, by_name, vips::VImage::option()->set("page", page)));
    }
    return pages;
}

// What memory_to_open() asks for, for every frame.
std::int64_t memory_for(const OpenedFrames& opened) {
    std::int64_t needed = 0;
    for (const vips::VImage& image : opened.images) {
        // The pixel limit is checked with one frame's height, so a stack is not refused for its
        // total height. The memory asked for is that of the whole image, tall or single.
        check_pixel_limit(image.width(), opened.page_height ? opened.page_height : image.height());
        needed += memory_to_open(image.width(), image.height(), VIPS_IMAGE_SIZEOF_PEL(image.get_image()));
    }
    return needed;
}

RasterImage frame_of(const vips::VImage& pixels) {
    vips::VImage upright = pixels;
    // Orientation 1 is already upright, so autorot runs only for other values; the blobs are made
    // the frame's own on the image the frame holds.
    if (vips_image_get_orientation(pixels.get_image()) != 1) upright = pixels.autorot();
    RasterImage frame = adopt_pixels(upright);
    keep_own_metadata_blobs(frame.pixels().image.get_image());
    return frame;
}

QList<int> delays_of(const vips::VImage& image, int count) {
    // With no "delay" field there are no delays. Stored delays {100, 50} for 4 frames become {100,
    // 50, 50, 50}, a longer list is cut to count, and an empty one pads with 0.
    if (vips_image_get_typeof(image.get_image(), "delay") == 0) return {};
    const std::vector<int> stored = image.get_array_int("delay");
    QList<int> delays(stored.begin(), stored.end());
    // A file that lists fewer delays than frames repeats its last.
    delays.resize(count, delays.isEmpty() ? 0 : delays.last());
    return delays;
}

int loop_of(const vips::VImage& image) {
    // A file with no loop field reads as loop 0.
    return vips_image_get_typeof(image.get_image(), "loop") != 0 ? image.get_int("loop") : 0;
}

}  // namespace

vips::VImage drop_opaque_gif_alpha(const vips::VImage& image, const QString& format) {
    if (format != QLatin1String("GIF") || image.bands() != 4) return image;
    const vips::VImage memory = image.copy_memory();
    // min() reads the alpha over the whole image, so for a tall image one pixel below 255 in any
    // frame keeps the alpha for every frame.
    if (memory.extract_band(3).min() < 255) return memory;
    return memory.extract_band(0, vips::VImage::option()->set("n", 3));
}

void keep_own_metadata_blobs(VipsImage* image) {
    for (const char* field : {VIPS_META_EXIF_NAME, VIPS_META_ICC_NAME, VIPS_META_XMP_NAME}) {
        if (vips_image_get_typeof(image, field) == 0) continue;
        const void* data = nullptr;
        size_t length = 0;
        // The bytes are copied out first because setting the field replaces the very blob they are
        // read from.
        if (vips_image_get_blob(image, field, &data, &length) == 0) {
            const QByteArray copy(static_cast<const char*>(data), qsizetype(length));
            vips_image_set_blob_copy(image, field, copy.constData(), size_t(copy.size()));
        }
    }
}

AllFrames decode_all_frames(const QString& path, const char* loader, bool by_name, int count,
                            const RasterImage& first) {
    // Refused before the file is opened: too_large tells the caller that a bound, not damage, kept
    // the frames out.
    if (count > MAX_HELD_FRAMES) return {std::nullopt, true};
    const QByteArray file = QFile::encodeName(path);
    const OpenedFrames opened = open_every_frame(file, loader, by_name, count);
    // The first frame, decoded alone, is held already and goes once these are.
    if (memory_for(opened) > usable_memory(available_memory_now())) return {std::nullopt, true};

    const QString format = first.format().value_or(QString());
    QList<RasterImage> frames;
    frames.reserve(count);
    QList<int> delays;
    int loop = 0;
    if (opened.page_height > 0) {
        // The whole stack is copied into memory once and each frame is a crop of it; pages opened
        // one by one are each copied.
        const vips::VImage tall = drop_opaque_gif_alpha(opened.images.front().copy_memory(), format);
        for (int index = 0; index < count; ++index) {
            frames.append(frame_of(tall.crop(0, index * opened.page_height, tall.width(), opened.page_height)));
        }
    } else {
        for (const vips::VImage& page : opened.images) frames.append(frame_of(page.copy_memory()));
    }
    // Delays and loop come from the first opened image, whichever way the frames were opened.
    delays = delays_of(opened.images.front(), count);
    loop = loop_of(opened.images.front());
    // Format, resolution, profile and the rest are the file's, read with
    // the first frame.
    RasterImage first_frame = frames.first();
    // Only the first frame takes the format and metadata of the frame decoded alone; the others
    // keep what frame_of gave them.
    first_frame.set_format(first.format());
    first_frame.metadata() = first.metadata();
    frames.first() = first_frame;
    return {RasterImage::with_frames(frames, std::move(delays), loop), false};
}
