#include "imaging/pixels/ColourTransform.h"

#include "imaging/ImagingError.h"
#include "imaging/pixels/StandardRgb.h"
#include "imaging/pixels/WorkerBands.h"

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace {

struct ProfileClose {
    void operator()(void* profile) const {
        if (profile) cmsCloseProfile(profile);
    }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const {
        if (transform) cmsDeleteTransform(transform);
    }
};
using Transform = std::shared_ptr<void>;

// The built-in profiles a picture without its own is read through.
enum class BuiltIn { none, srgb, lab };

// Where a transform starts: the embedded profile's bytes, or a built-in.
struct Source {
    QByteArray bytes;
    BuiltIn built_in = BuiltIn::none;
};

Profile open_source(const Source& source) {
    switch (source.built_in) {
    case BuiltIn::srgb: return Profile(cmsCreate_sRGBProfile());
    case BuiltIn::lab: return Profile(cmsCreateLab4Profile(nullptr));
    case BuiltIn::none: break;
    }
    return Profile(cmsOpenProfileFromMem(source.bytes.constData(), cmsUInt32Number(source.bytes.size())));
}

// The display profile, or sRGB when there is none (or it cannot be read).
Profile open_target(const QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        if (Profile opened{cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()))}) return opened;
    }
    return Profile(cmsCreate_sRGBProfile());
}

QByteArray embedded_bytes(const vips::VImage& pixels) {
    VipsImage* image = pixels.get_image();
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) == 0) return {};
    const void* data = nullptr;
    size_t size = 0;
    if (vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &size) != 0) return {};
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

// The lcms2 layout of `pixels` read as `space`: its colour bands, any band
// after them as an extra channel lcms2 steps over. Nothing when the
// colour bands do not fit the space (nullopt with *fits false) or the
// samples are of a kind not handled here (*fits true).
std::optional<cmsUInt32Number> pixel_format(const vips::VImage& pixels, cmsColorSpaceSignature space, bool* fits) {
    int channels = 0;
    int colour_space = 0;
    switch (space) {
    case cmsSigRgbData: channels = 3, colour_space = PT_RGB; break;
    case cmsSigGrayData: channels = 1, colour_space = PT_GRAY; break;
    case cmsSigCmykData: channels = 4, colour_space = PT_CMYK; break;
    case cmsSigLabData: channels = 3, colour_space = PT_Lab; break;
    default: break;
    }
    *fits = channels != 0 && colour_band_count(pixels) == channels;
    if (!*fits) return std::nullopt;
    cmsUInt32Number samples = 0;
    switch (pixels.format()) {
    case VIPS_FORMAT_UCHAR: samples = BYTES_SH(1); break;
    case VIPS_FORMAT_USHORT: samples = BYTES_SH(2); break;
    // lcms2 reads float RGB and grey as 0-1 and Lab as libvips keeps it
    // (L 0-100); float CMYK would be read as 0-100 % ink, which libvips's
    // float CMYK is not.
    case VIPS_FORMAT_FLOAT: samples = FLOAT_SH(1) | BYTES_SH(4); break;
    case VIPS_FORMAT_DOUBLE: samples = FLOAT_SH(1) | BYTES_SH(0); break;
    default: return std::nullopt;
    }
    if (colour_space == PT_CMYK && T_FLOAT(samples)) return std::nullopt;
    if (colour_space == PT_Lab && !T_FLOAT(samples)) return std::nullopt;
    return COLORSPACE_SH(colour_space) | CHANNELS_SH(channels) | EXTRA_SH(pixels.bands() - channels) | samples;
}

// Relative colorimetric, unless the profile holds only perceptual tables.
cmsUInt32Number intent_for(void* source) {
    if (!cmsIsIntentSupported(source, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT) &&
        cmsIsIntentSupported(source, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
        return INTENT_PERCEPTUAL;
    }
    return INTENT_RELATIVE_COLORIMETRIC;
}

Transform create_transform(const Source& source, const QByteArray& target, cmsUInt32Number input,
                           cmsUInt32Number output) {
    const Profile from = open_source(source);
    const Profile to = open_target(target);
    if (!from || !to) return nullptr;
    return Transform(cmsCreateTransform(from.get(), input, to.get(), output, intent_for(from.get()),
                                        cmsFLAGS_BLACKPOINTCOMPENSATION),
                     TransformDelete());
}

// Building a transform reads both profiles and precomputes tables, several
// milliseconds each time; a run shows many pictures through few pairs.
// A failed build is kept too (as null), so a damaged profile is tried once.
class TransformCache {
public:
    Transform get(const Source& source, const QByteArray& target, cmsUInt32Number input,
                  cmsUInt32Number output = TYPE_RGB_8) {
        const Key key{source.bytes, int(source.built_in), target, input, output};
        std::lock_guard<std::mutex> lock(mutex_);
        if (const auto found = transforms_.find(key); found != transforms_.end()) return found->second;
        // A handful of profiles is the usual run; past that, start again
        // rather than keep every profile ever met.
        if (transforms_.size() >= MAX_TRANSFORMS) transforms_.clear();
        Transform made = create_transform(source, target, input, output);
        transforms_.emplace(key, made);
        return made;
    }

private:
    static constexpr std::size_t MAX_TRANSFORMS = 32;
    using Key = std::tuple<QByteArray, int, QByteArray, cmsUInt32Number, cmsUInt32Number>;
    std::mutex mutex_;
    std::map<Key, Transform> transforms_;
};

TransformCache& transform_cache() {
    static TransformCache cache;
    return cache;
}

// What the embedded profile of `pixels` gives: its transform's source and
// the pixels' layout for it.
struct EmbeddedUse {
    EmbeddedProfile kind = EmbeddedProfile::none;
    Source source;
    cmsUInt32Number input = 0;
};

EmbeddedUse embedded_use(const vips::VImage& pixels) {
    EmbeddedUse use;
    use.source.bytes = embedded_bytes(pixels);
    if (use.source.bytes.isEmpty()) return use;
    const Profile profile = open_source(use.source);
    if (!profile) {
        use.kind = EmbeddedProfile::unusable;
        return use;
    }
    bool fits = false;
    const std::optional<cmsUInt32Number> input = pixel_format(pixels, cmsGetColorSpace(profile.get()), &fits);
    if (!fits) use.kind = EmbeddedProfile::unusable;
    else if (!input) use.kind = EmbeddedProfile::unsupported;
    else if (!transform_cache().get(use.source, {}, *input)) use.kind = EmbeddedProfile::unusable;
    else {
        use.kind = EmbeddedProfile::usable;
        use.input = *input;
    }
    return use;
}

void free_buffer(VipsImage*, void* buffer) { g_free(buffer); }

// The pixels of `image` in memory, rendered there first when they are not.
const unsigned char* memory_of(vips::VImage& image) {
    if (const void* data = vips_image_get_data(image.get_image())) return static_cast<const unsigned char*>(data);
    image = image.copy_memory();
    const void* data = vips_image_get_data(image.get_image());
    if (!data) throw vips::VError();
    return static_cast<const unsigned char*>(data);
}

// `pixels` through `transform` into `out`, `out_stride` bytes a row, in
// bands of rows on the worker threads; `before_band`, when given, runs on
// each band's rows of `out` first, on the band's own thread.
void transform_in_bands(const vips::VImage& pixels, const Transform& transform, unsigned char* out, size_t out_stride,
                        const std::function<void(unsigned char* rows, size_t bytes)>& before_band = {}) {
    vips::VImage source = pixels;
    const unsigned char* in = memory_of(source);
    const int width = source.width();
    const int height = source.height();
    const size_t in_stride = VIPS_IMAGE_SIZEOF_LINE(source.get_image());
    // About twenty operations a pixel, in the units worker_count() weighs.
    const int workers = worker_count(20.0 * width * height, height);
    run_in_bands(height, workers, [&](int, int begin, int end) {
        unsigned char* rows = out + out_stride * size_t(begin);
        if (before_band) before_band(rows, out_stride * size_t(end - begin));
        cmsDoTransformLineStride(transform.get(), in + in_stride * size_t(begin), rows, cmsUInt32Number(width),
                                 cmsUInt32Number(end - begin), cmsUInt32Number(in_stride), cmsUInt32Number(out_stride),
                                 0, 0);
    });
}

// `pixels` through `transform` into three 8-bit bands.
vips::VImage transformed(const vips::VImage& pixels, const Transform& transform) {
    const int width = pixels.width();
    const int height = pixels.height();
    const size_t out_stride = size_t(width) * 3;
    const size_t bytes = out_stride * size_t(height);
    auto* out = static_cast<unsigned char*>(g_try_malloc(bytes));
    if (!out) throw ImagingError(QStringLiteral("out of memory for the display bitmap"));
    try {
        transform_in_bands(pixels, transform, out, out_stride);
    } catch (...) {
        g_free(out);
        throw;
    }
    VipsImage* wrapped = vips_image_new_from_memory(out, bytes, width, height, 3, VIPS_FORMAT_UCHAR);
    if (!wrapped) {
        g_free(out);
        throw vips::VError();
    }
    g_signal_connect(wrapped, "postclose", G_CALLBACK(free_buffer), out);
    return vips::VImage(wrapped).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// An untagged picture, or one whose profile cannot be used, is sRGB: its
// standard conversion, then on to a display that is not sRGB.
vips::VImage srgb_to_display(const vips::VImage& pixels, const QByteArray& display) {
    const vips::VImage rgb = standard_rgb8(pixels);
    if (display.isEmpty()) return rgb;
    const Transform transform = transform_cache().get(Source{{}, BuiltIn::srgb}, display, TYPE_RGB_8);
    if (!transform) return rgb;
    return transformed(rgb, transform);
}

bool is_lab(const vips::VImage& pixels) {
    return pixels.interpretation() == VIPS_INTERPRETATION_LAB && colour_band_count(pixels) == 3 &&
           (pixels.format() == VIPS_FORMAT_FLOAT || pixels.format() == VIPS_FORMAT_DOUBLE);
}

}  // namespace

EmbeddedProfile embedded_profile_of(const vips::VImage& pixels) { return embedded_use(pixels).kind; }

vips::VImage display_rgb8(const vips::VImage& pixels, const DisplayColour& colour) {
    if (!colour.managed) return standard_rgb8(pixels);
    const EmbeddedUse use = embedded_use(pixels);
    if (use.kind == EmbeddedProfile::usable) {
        if (const Transform transform = transform_cache().get(use.source, colour.display_profile, use.input)) {
            return transformed(pixels, transform);
        }
    }
    // libvips converts Lab colorimetrically to sRGB itself; a wider display
    // gets it through lcms2's Lab profile instead of through sRGB.
    if (use.kind == EmbeddedProfile::none && is_lab(pixels) && !colour.display_profile.isEmpty()) {
        bool fits = false;
        if (const auto input = pixel_format(pixels, cmsSigLabData, &fits)) {
            if (const Transform transform =
                    transform_cache().get(Source{{}, BuiltIn::lab}, colour.display_profile, *input)) {
                return transformed(pixels, transform);
            }
        }
    }
    return srgb_to_display(pixels, colour.display_profile);
}

bool display_rgb32_into(const vips::VImage& pixels, const DisplayColour& colour, unsigned char* bitmap,
                        size_t stride) {
    if (!colour.managed) return false;
    const EmbeddedUse use = embedded_use(pixels);
    if (use.kind != EmbeddedProfile::usable) return false;
    // 0xffRRGGBB as native words: B, G, R, X in memory on a little-endian
    // machine. lcms2 leaves the fourth byte alone, so each band sets it
    // first, on its own thread (which also brings the fresh pages in there).
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr cmsUInt32Number OUTPUT = TYPE_BGRA_8;
#else
    constexpr cmsUInt32Number OUTPUT = TYPE_ARGB_8;
#endif
    const Transform transform = transform_cache().get(use.source, colour.display_profile, use.input, OUTPUT);
    if (!transform) return false;
    transform_in_bands(pixels, transform, bitmap, stride,
                       [](unsigned char* rows, size_t bytes) { std::memset(rows, 0xff, bytes); });
    return true;
}

vips::VImage embedded_to_srgb8(const vips::VImage& pixels) {
    const EmbeddedUse use = embedded_use(pixels);
    if (use.kind != EmbeddedProfile::usable) return standard_rgb8(pixels);
    return transformed(pixels, transform_cache().get(use.source, {}, use.input));
}

bool embedded_profile_is_srgb(const vips::VImage& pixels) {
    const EmbeddedUse use = embedded_use(pixels);
    if (use.kind != EmbeddedProfile::usable) return use.kind == EmbeddedProfile::none;
    const Profile profile = open_source(use.source);
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData) return false;
    const bool grey = space == cmsSigGrayData;
    const Transform transform = transform_cache().get(use.source, {}, grey ? TYPE_GRAY_8 : TYPE_RGB_8);
    if (!transform) return false;
    // Primaries, secondaries and a ramp of greys.
    std::vector<unsigned char> probes;
    std::vector<unsigned char> expected;
    const auto add = [&](unsigned char r, unsigned char g, unsigned char b) {
        if (grey && !(r == g && g == b)) return;
        if (grey) probes.push_back(r);
        else probes.insert(probes.end(), {r, g, b});
        expected.insert(expected.end(), {r, g, b});
    };
    for (const int r : {0, 255})
        for (const int g : {0, 255})
            for (const int b : {0, 255}) add(r, g, b);
    for (int level = 16; level < 255; level += 32) add(level, level, level);
    std::vector<unsigned char> out(expected.size());
    cmsDoTransform(transform.get(), probes.data(), out.data(), cmsUInt32Number(expected.size() / 3));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::abs(int(out[i]) - int(expected[i])) > 1) return false;
    }
    return true;
}
