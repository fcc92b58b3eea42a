#include "imaging/pixels/LanczosResampler.h"

#include "imaging/ImagingError.h"
#include "imaging/pixels/LanczosWeights.h"
#include "imaging/pixels/WorkerBands.h"
#include "imaging/vips/VipsCall.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// The sums are taken in a float (LanczosWeights.h), four to a vector
// register, for 8-bit samples read by at most this many taps an output
// sample, where the rounding of the weights to 15 fraction bits cannot move
// a result by more than about a quarter of a step; in a double for everything
// else, larger shrinks of 8-bit samples included.
constexpr int MOST_TAPS_IN_FLOAT = 64;

// What the rows between the two passes hold: a float keeps every 8- and
// 16-bit sum to far better than a step (and a flat value exactly), 32-bit
// and double samples need a double.
template <typename T>
using Between = std::conditional_t<std::is_same_v<T, double> || (std::is_integral_v<T> && sizeof(T) == 4), double, float>;

template <typename S>
struct Rows {
    S* base = nullptr;
    std::size_t stride = 0;  // samples from one row to the next
    S* row(int y) const { return base + std::size_t(y) * stride; }
};

// How a pass writes its sums: scaled into the rows between the passes, as
// samples of the result, or as samples divided back by their alpha.
enum class Store { BETWEEN, SAMPLES, UNPREMULTIPLIED };

// Rounded half up and clamped to the range of T; a NaN becomes the lowest
// value rather than undefined behaviour. Floats are stored as they are.
template <typename T, typename S>
inline T to_sample(S value) {
    if constexpr (std::is_integral_v<T>) {
        constexpr S low = S(std::numeric_limits<T>::min());
        constexpr S high = S(std::numeric_limits<T>::max());
        const S clamped = std::min(std::max(low, value), high);
        // Shifted to start at zero, so that truncation rounds down.
        if constexpr (sizeof(T) <= 2) {
            return T(std::int32_t(clamped - low + S(0.5)) + std::int32_t(low));
        } else {
            return T(std::int64_t(clamped - low + S(0.5)) + std::int64_t(low));
        }
    } else {
        return T(value);
    }
}

// One row of a pass's sums, `bands` samples a pixel (`lanes` apart in
// `sums`), written out as STORE says; BANDS as for load_row().
template <Store STORE, int BANDS, typename Out, typename S>
void store_sums(const S* sums, Out* out, std::size_t pixels, int bands_at_run_time, int lanes) {
    const int bands = BANDS > 0 ? BANDS : bands_at_run_time;
    constexpr S inverse_one = S(1) / lanczos_one<S>();
    if constexpr (STORE == Store::BETWEEN || STORE == Store::SAMPLES) {
        const auto store = [](S sum) {
            if constexpr (STORE == Store::BETWEEN) return Out(sum * inverse_one);
            else return to_sample<Out>(sum * inverse_one);
        };
        if (lanes == bands) {
            const std::size_t samples = pixels * std::size_t(bands);
            for (std::size_t i = 0; i < samples; ++i) out[i] = store(sums[i]);
        } else {
            for (std::size_t p = 0; p < pixels; ++p) {
                for (int b = 0; b < bands; ++b) out[p * std::size_t(bands) + std::size_t(b)] = store(sums[p * std::size_t(lanes) + std::size_t(b)]);
            }
        }
    } else {
        const int colours = bands - 1;
        for (std::size_t p = 0; p < pixels; ++p) {
            const S* sum = sums + p * std::size_t(lanes);
            Out* sample = out + p * std::size_t(bands);
            const S alpha = sum[colours] * inverse_one;
            // Integer alpha is divided by as it will be stored; float alpha
            // has no upper bound.
            S shown = std::max(S(0), alpha);
            if constexpr (std::is_integral_v<Out>) shown = std::min(shown, S(std::numeric_limits<Out>::max()));
            const S factor = shown > 0 ? inverse_one / shown : S(0);
            for (int b = 0; b < colours; ++b) sample[b] = to_sample<Out>(sum[b] * factor);
            sample[colours] = to_sample<Out>(alpha);
        }
    }
}

// Three bands are filtered as four lanes, the fourth unused, so that a
// pixel fills a vector register of floats without shuffling.
int lanes_for(int bands) { return bands == 3 ? 4 : bands; }

// A source row in the type of the sums for the pass across, a pixel every
// `lanes` samples, colour multiplied by alpha when weighting by it. The
// products are exact for 8- and 16-bit samples. BANDS is the band count
// when it is one of the common ones, so that the loops unroll.
template <int BANDS, bool PREMULTIPLY, typename In, typename S>
void load_row(const In* row, S* line, std::size_t pixels, int bands_at_run_time, S scale = S(1)) {
    const int bands = BANDS > 0 ? BANDS : bands_at_run_time;
    const int lanes = lanes_for(bands);
    if (!PREMULTIPLY && lanes == bands) {
        const std::size_t samples = pixels * std::size_t(bands);
        for (std::size_t i = 0; i < samples; ++i) line[i] = S(row[i]) * scale;
        return;
    }
    const int colours = PREMULTIPLY ? bands - 1 : bands;
    for (std::size_t p = 0; p < pixels; ++p) {
        const In* sample = row + p * std::size_t(bands);
        S* lane = line + p * std::size_t(lanes);
        const S alpha = PREMULTIPLY ? S(sample[bands - 1]) : scale;
        for (int b = 0; b < colours; ++b) lane[b] = S(sample[b]) * alpha;
        if (PREMULTIPLY) lane[colours] = alpha;
        for (int b = bands; b < lanes; ++b) lane[b] = S(0);
    }
}

// One row filtered across: each output pixel sums its taps of neighbouring
// source pixels, all lanes at once. The common lane counts get unrolled
// loops with independent partial sums, which keeps the adds from waiting on
// each other (the sums are exact, or as good as, whatever their order).
template <int LANES, typename S>
void filter_across(const S* line, const LanczosAxis<S>& axis, S* sums, int lanes_at_run_time) {
    const int lanes = LANES > 0 ? LANES : lanes_at_run_time;
    const int width = int(axis.count.size());
    for (int x = 0; x < width; ++x) {
        const S* w = axis.weights_of(x);
        const S* p = line + std::size_t(axis.first[std::size_t(x)]) * std::size_t(lanes);
        const int n = axis.count[std::size_t(x)];
        S* sum = sums + std::size_t(x) * std::size_t(lanes);
        if constexpr (LANES > 0) {
            constexpr int PARTS = LANES == 1 ? 8 : 4;
            S part[PARTS][LANES] = {};
            int k = 0;
            for (; k + PARTS <= n; k += PARTS) {
                for (int j = 0; j < PARTS; ++j) {
                    for (int b = 0; b < LANES; ++b) part[j][b] += w[k + j] * p[(k + j) * LANES + b];
                }
            }
            for (; k < n; ++k) {
                for (int b = 0; b < LANES; ++b) part[0][b] += w[k] * p[k * LANES + b];
            }
            for (int b = 0; b < LANES; ++b) {
                S total = 0;
                for (int j = 0; j < PARTS; ++j) total += part[j][b];
                sum[b] = total;
            }
        } else {
            for (int b = 0; b < lanes; ++b) sum[b] = 0;
            for (int k = 0; k < n; ++k) {
                for (int b = 0; b < lanes; ++b) sum[b] += w[k] * p[std::size_t(k) * std::size_t(lanes) + std::size_t(b)];
            }
        }
    }
}

// Calls work(BANDS) with the band count as a constant when it is one of
// the common ones, 0 (for "at run time") otherwise.
template <typename Work>
void with_bands(int bands, Work&& work) {
    switch (bands) {
    case 1: work(std::integral_constant<int, 1>{}); break;
    case 2: work(std::integral_constant<int, 2>{}); break;
    case 3: work(std::integral_constant<int, 3>{}); break;
    case 4: work(std::integral_constant<int, 4>{}); break;
    default: work(std::integral_constant<int, 0>{}); break;
    }
}

// The pass across alone: `rows` rows of `in`, `source_width` pixels wide,
// into `out` at the axis's width.
template <Store STORE, bool PREMULTIPLY, int BANDS, typename In, typename Out, typename S>
void pass_across_of(Rows<const In> in, int source_width, Rows<Out> out, int rows, int bands,
                    const LanczosAxis<S>& axis) {
    const std::size_t width = axis.count.size();
    const int lanes = lanes_for(bands);
    constexpr int LANES = BANDS == 3 ? 4 : BANDS;
    const int workers = worker_count(double(rows) * double(width) * bands * axis.mean_taps(), rows);
    std::vector<std::vector<S>> lines(std::size_t(workers), std::vector<S>(std::size_t(source_width) * std::size_t(lanes)));
    std::vector<std::vector<S>> sums(std::size_t(workers), std::vector<S>(width * std::size_t(lanes)));
    run_in_bands(rows, workers, [&](int worker, int begin, int end) {
        S* line = lines[std::size_t(worker)].data();
        S* sum = sums[std::size_t(worker)].data();
        for (int y = begin; y < end; ++y) {
            load_row<BANDS, PREMULTIPLY>(in.row(y), line, std::size_t(source_width), bands);
            filter_across<LANES>(line, axis, sum, lanes);
            store_sums<STORE, BANDS>(sum, out.row(y), width, bands, lanes);
        }
    });
}

template <Store STORE, bool PREMULTIPLY, typename In, typename Out, typename S>
void pass_across(Rows<const In> in, int source_width, Rows<Out> out, int rows, int bands, const LanczosAxis<S>& axis) {
    with_bands(bands, [&](auto fixed_bands) {
        pass_across_of<STORE, PREMULTIPLY, decltype(fixed_bands)::value>(in, source_width, out, rows, bands, axis);
    });
}

// Samples `from` to `from + samples` of one output row summed down from
// the `n` source rows `rows` with weights `w`: a weighted sum of two whole
// rows for every tap pair, one simple loop the compiler vectorises.
template <typename In, typename S>
void filter_down(const In* const* rows, const S* w, int n, std::size_t from, std::size_t samples, S* sums) {
    {
        const In* a = rows[0] + from;
        const S w0 = w[0];
        for (std::size_t i = 0; i < samples; ++i) sums[i] = w0 * S(a[i]);
    }
    int k = 1;
    for (; k + 1 < n; k += 2) {
        const In* a = rows[k] + from;
        const In* b = rows[k + 1] + from;
        const S w0 = w[k];
        const S w1 = w[k + 1];
        for (std::size_t i = 0; i < samples; ++i) sums[i] += w0 * S(a[i]) + w1 * S(b[i]);
    }
    if (k < n) {
        const In* a = rows[k] + from;
        const S w0 = w[k];
        for (std::size_t i = 0; i < samples; ++i) sums[i] += w0 * S(a[i]);
    }
}

// Sums down are made a stretch of a row at a time, small enough to stay in
// the first-level cache while every tap row streams past.
constexpr std::size_t DOWN_STRETCH_SAMPLES = 2048;

// One output row summed down from `rows` (the taps of output row y) and
// written out as STORE says, a stretch at a time.
template <Store STORE, typename In, typename Out, typename S>
void down_row(const In* const* rows, const LanczosAxis<S>& axis, int y, int width, int bands, S* sums, Out* out) {
    const std::size_t stretch_pixels = std::max<std::size_t>(1, DOWN_STRETCH_SAMPLES / std::size_t(bands));
    for (std::size_t pixel = 0; pixel < std::size_t(width); pixel += stretch_pixels) {
        const std::size_t pixels = std::min(stretch_pixels, std::size_t(width) - pixel);
        const std::size_t from = pixel * std::size_t(bands);
        filter_down(rows, axis.weights_of(y), axis.count[std::size_t(y)], from, pixels * std::size_t(bands), sums);
        store_sums<STORE, 0>(sums, out + from, pixels, bands, bands);
    }
}

std::size_t down_stretch(int width, int bands) {
    const std::size_t stretch_pixels = std::max<std::size_t>(1, DOWN_STRETCH_SAMPLES / std::size_t(bands));
    return std::min<std::size_t>(std::size_t(width), stretch_pixels) * std::size_t(bands);
}

// The pass down alone: `in`, `width` pixels wide, into `out` at the axis's
// height.
template <typename In, typename Out, typename S>
void pass_down(Rows<const In> in, int width, Rows<Out> out, int bands, const LanczosAxis<S>& axis) {
    const int rows = int(axis.count.size());
    const int workers = worker_count(double(rows) * width * bands * axis.mean_taps(), rows);
    std::vector<std::vector<S>> sums(std::size_t(workers), std::vector<S>(down_stretch(width, bands)));
    std::vector<std::vector<const In*>> taps(std::size_t(workers), std::vector<const In*>(std::size_t(axis.stride)));
    run_in_bands(rows, workers, [&](int worker, int begin, int end) {
        const In** tap = taps[std::size_t(worker)].data();
        for (int y = begin; y < end; ++y) {
            for (int k = 0; k < axis.count[std::size_t(y)]; ++k) tap[k] = in.row(axis.first[std::size_t(y)] + k);
            down_row<Store::SAMPLES>(tap, axis, y, width, bands, sums[std::size_t(worker)].data(), out.row(y));
        }
    });
}

// How many workers' rings (each as many rows as one output row reads)
// together hold no more rows than the source has, so that they never take
// more memory than a whole image between the passes would. Only a shrink
// to a handful of rows has fewer workers than cores for this.
int ring_workers(int source_height, int ring_rows) { return std::max(1, source_height / std::max(1, ring_rows)); }

// Both passes, across first, a band of output rows per worker: each worker
// filters across just the source rows its rows need, as they come, into a
// ring that holds as many as one output row reads, and sums down from
// there. No image between the passes is ever made whole.
template <bool PREMULTIPLY, int BANDS, typename T, typename Mid, typename S>
void across_then_down_of(Rows<const T> in, int source_width, int source_height, Rows<T> out, int height, int bands,
                         const LanczosAxis<S>& across, const LanczosAxis<S>& down) {
    const int width = int(across.count.size());
    const int lanes = lanes_for(bands);
    constexpr int LANES = BANDS == 3 ? 4 : BANDS;
    const std::size_t ring_rows = std::size_t(down.stride);
    const std::size_t ring_stride = std::size_t(width) * std::size_t(bands);
    const double operations = double(width) * bands * (double(height) * down.mean_taps() +
                                                        double(source_height) * across.mean_taps());
    const int workers = std::min(worker_count(operations, height), ring_workers(source_height, down.stride));
    struct Buffers {
        std::vector<S> line, across_sums, down_sums;
        std::vector<Mid> ring;
        std::vector<const Mid*> taps;
        // The first source row not yet filtered across: a band comes in
        // slices, and the ring carries over from one to the next.
        int next = 0;
    };
    std::vector<Buffers> buffers(static_cast<std::size_t>(workers));
    for (Buffers& b : buffers) {
        b.line.resize(std::size_t(source_width) * std::size_t(lanes));
        b.across_sums.resize(std::size_t(width) * std::size_t(lanes));
        b.down_sums.resize(down_stretch(width, bands));
        b.ring.resize(ring_rows * ring_stride);
        b.taps.resize(std::size_t(down.stride));
    }
    constexpr Store LAST = PREMULTIPLY ? Store::UNPREMULTIPLIED : Store::SAMPLES;
    run_in_bands(height, workers, [&](int worker, int begin, int end) {
        Buffers& b = buffers[std::size_t(worker)];
        const auto ring_row = [&](int source_row) { return b.ring.data() + std::size_t(source_row) % ring_rows * ring_stride; };
        int& next = b.next;
        for (int y = begin; y < end; ++y) {
            const int first = down.first[std::size_t(y)];
            const int n = down.count[std::size_t(y)];
            for (int row = std::max(next, first); row < first + n; ++row) {
                load_row<BANDS, PREMULTIPLY>(in.row(row), b.line.data(), std::size_t(source_width), bands);
                filter_across<LANES>(b.line.data(), across, b.across_sums.data(), lanes);
                store_sums<Store::BETWEEN, BANDS>(b.across_sums.data(), ring_row(row), std::size_t(width), bands, lanes);
            }
            next = std::max(next, first + n);
            for (int k = 0; k < n; ++k) b.taps[std::size_t(k)] = ring_row(first + k);
            down_row<LAST>(b.taps.data(), down, y, width, bands, b.down_sums.data(), out.row(y));
        }
    });
}

// Both passes, down first, a band of output rows per worker: each output
// row is summed down from the source rows into one row of sums, which is
// then filtered across straight into the result.
template <int BANDS, typename T, typename S>
void down_then_across_of(Rows<const T> in, int source_width, Rows<T> out, int height, int bands,
                         const LanczosAxis<S>& across, const LanczosAxis<S>& down) {
    const int width = int(across.count.size());
    const int lanes = lanes_for(bands);
    constexpr int LANES = BANDS == 3 ? 4 : BANDS;
    const double operations =
        double(height) * bands * (double(source_width) * down.mean_taps() + double(width) * across.mean_taps());
    const int workers = worker_count(operations, height);
    struct Buffers {
        std::vector<S> down_sums, line, across_sums;
        std::vector<const T*> taps;
    };
    std::vector<Buffers> buffers(static_cast<std::size_t>(workers));
    for (Buffers& b : buffers) {
        b.down_sums.resize(std::size_t(source_width) * std::size_t(bands));
        b.line.resize(std::size_t(source_width) * std::size_t(lanes));
        b.across_sums.resize(std::size_t(width) * std::size_t(lanes));
        b.taps.resize(std::size_t(down.stride));
    }
    run_in_bands(height, workers, [&](int worker, int begin, int end) {
        Buffers& b = buffers[std::size_t(worker)];
        for (int y = begin; y < end; ++y) {
            const int first = down.first[std::size_t(y)];
            for (int k = 0; k < down.count[std::size_t(y)]; ++k) b.taps[std::size_t(k)] = in.row(first + k);
            // The whole row at once: its sums are the next step's input.
            filter_down(b.taps.data(), down.weights_of(y), down.count[std::size_t(y)], 0, b.down_sums.size(),
                        b.down_sums.data());
            // Scaling by a power of two is exact.
            load_row<BANDS, false>(b.down_sums.data(), b.line.data(), std::size_t(source_width), bands,
                                   S(1) / lanczos_one<S>());
            filter_across<LANES>(b.line.data(), across, b.across_sums.data(), lanes);
            store_sums<Store::SAMPLES, BANDS>(b.across_sums.data(), out.row(y), std::size_t(width), bands, lanes);
        }
    });
}

// Which passes a resample makes, in which order.
enum class Order { COPY, ACROSS, DOWN, ACROSS_THEN_DOWN, DOWN_THEN_ACROSS };

// Alpha weighting starts in the pass across, where each source row is read
// once, so that pass comes first (even when the width stays). Otherwise the
// cheaper order goes first.
Order order_for(int source_width, int source_height, int width, int height, bool premultiply) {
    if (premultiply) return height == source_height ? Order::ACROSS : Order::ACROSS_THEN_DOWN;
    const bool across = width != source_width;
    const bool down = height != source_height;
    if (!across) return down ? Order::DOWN : Order::COPY;
    if (!down) return Order::ACROSS;
    const double taps_across = lanczos_taps(source_width, width);
    const double taps_down = lanczos_taps(source_height, height);
    const double across_first = double(width) * source_height * taps_across + double(width) * height * taps_down;
    const double down_first = double(source_width) * height * taps_down + double(width) * height * taps_across;
    return across_first <= down_first ? Order::ACROSS_THEN_DOWN : Order::DOWN_THEN_ACROSS;
}

template <typename T>
Rows<T> rows_of(VipsImage* image) {
    return {reinterpret_cast<T*>(VIPS_IMAGE_ADDR(image, 0, 0)), std::size_t(VIPS_IMAGE_SIZEOF_LINE(image)) / sizeof(T)};
}

template <typename T, typename S>
void resample_samples(VipsImage* source, VipsImage* target, bool premultiply) {
    using Mid = Between<T>;
    const int source_width = source->Xsize;
    const int source_height = source->Ysize;
    const int width = target->Xsize;
    const int height = target->Ysize;
    const int bands = source->Bands;
    const Rows<const T> in = rows_of<const T>(source);
    const Rows<T> out = rows_of<T>(target);
    const auto across = [&] { return lanczos_axis<S>(source_width, width); };
    const auto down = [&] { return lanczos_axis<S>(source_height, height); };
    switch (order_for(source_width, source_height, width, height, premultiply)) {
    case Order::COPY:
        for (int y = 0; y < height; ++y) std::memcpy(out.row(y), in.row(y), std::size_t(VIPS_IMAGE_SIZEOF_LINE(target)));
        break;
    case Order::ACROSS:
        if (premultiply) {
            pass_across<Store::UNPREMULTIPLIED, true>(in, source_width, out, height, bands, across());
        } else {
            pass_across<Store::SAMPLES, false>(in, source_width, out, height, bands, across());
        }
        break;
    case Order::DOWN: pass_down(in, width, out, bands, down()); break;
    case Order::ACROSS_THEN_DOWN: {
        const LanczosAxis<S> a = across();
        const LanczosAxis<S> d = down();
        const auto run = [&](auto premultiplied, auto fixed_bands) {
            across_then_down_of<decltype(premultiplied)::value, decltype(fixed_bands)::value, T, Mid>(
                in, source_width, source_height, out, height, bands, a, d);
        };
        with_bands(bands, [&](auto fixed_bands) {
            if (premultiply) run(std::true_type{}, fixed_bands);
            else run(std::false_type{}, fixed_bands);
        });
        break;
    }
    case Order::DOWN_THEN_ACROSS: {
        const LanczosAxis<S> a = across();
        const LanczosAxis<S> d = down();
        with_bands(bands, [&](auto fixed_bands) {
            down_then_across_of<decltype(fixed_bands)::value, T>(in, source_width, out, height, bands, a, d);
        });
        break;
    }
    }
}

// A new memory image of `width` × `height` with everything else (format,
// bands, interpretation, resolution, ICC profile and other metadata) taken
// from `like`.
vips::VImage blank_like(const vips::VImage& like, int width, int height) {
    VipsImage* out = vips_image_new_memory();
    vips::VImage result(out);  // owns `out` from here on
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_ANY, like.get_image(), nullptr) != 0) {
        throw ImagingError(take_vips_error());
    }
    out->Xsize = width;
    out->Ysize = height;
    if (vips_image_write_prepare(out) != 0) throw ImagingError(take_vips_error("out of memory"));
    return result;
}

// Bytes of a sample between the passes, by sample format, as Between<T>
// chooses them.
std::int64_t between_bytes(VipsBandFormat format) {
    switch (format) {
    case VIPS_FORMAT_UINT:
    case VIPS_FORMAT_INT:
    case VIPS_FORMAT_DOUBLE: return sizeof(double);
    default: return sizeof(float);
    }
}

bool sums_in_float(VipsBandFormat format, int source_width, int source_height, int width, int height) {
    return (format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_CHAR) &&
           lanczos_taps(source_width, width) <= MOST_TAPS_IN_FLOAT &&
           lanczos_taps(source_height, height) <= MOST_TAPS_IN_FLOAT;
}

}  // namespace

vips::VImage lanczos_resample(const vips::VImage& image, int width, int height, bool weight_by_alpha) {
    if (image.coding() != VIPS_CODING_NONE || vips_band_format_iscomplex(image.format())) {
        throw ImagingError(QStringLiteral("cannot resize an image of complex or coded samples"));
    }
    const vips::VImage source = vips_call([&] { return image.copy_memory(); });
    vips::VImage target = blank_like(source, width, height);
    const bool premultiply = weight_by_alpha && source.bands() > 1;
    VipsImage* in = source.get_image();
    VipsImage* out = target.get_image();
    const bool in_float = sums_in_float(source.format(), source.width(), source.height(), width, height);
    try {
        switch (source.format()) {
        case VIPS_FORMAT_UCHAR:
            if (in_float) {
                resample_samples<std::uint8_t, float>(in, out, premultiply);
            } else {
                resample_samples<std::uint8_t, double>(in, out, premultiply);
            }
            break;
        case VIPS_FORMAT_CHAR:
            if (in_float) {
                resample_samples<std::int8_t, float>(in, out, premultiply);
            } else {
                resample_samples<std::int8_t, double>(in, out, premultiply);
            }
            break;
        case VIPS_FORMAT_USHORT: resample_samples<std::uint16_t, double>(in, out, premultiply); break;
        case VIPS_FORMAT_SHORT: resample_samples<std::int16_t, double>(in, out, premultiply); break;
        case VIPS_FORMAT_UINT: resample_samples<std::uint32_t, double>(in, out, premultiply); break;
        case VIPS_FORMAT_INT: resample_samples<std::int32_t, double>(in, out, premultiply); break;
        case VIPS_FORMAT_FLOAT: resample_samples<float, double>(in, out, premultiply); break;
        case VIPS_FORMAT_DOUBLE: resample_samples<double, double>(in, out, premultiply); break;
        default: throw ImagingError(QStringLiteral("cannot resize an image of this sample format"));
        }
    } catch (const std::bad_alloc&) {
        throw ImagingError(QStringLiteral("not enough memory to resize to %1 x %2 pixels").arg(width).arg(height));
    }
    return target;
}

std::int64_t lanczos_working_bytes(int source_width, int source_height, int bands, VipsBandFormat format, int width,
                                   int height, bool weight_by_alpha) {
    const bool premultiply = weight_by_alpha && bands > 1;
    const std::int64_t between = between_bytes(format);
    const std::int64_t sum =
        sums_in_float(format, source_width, source_height, width, height) ? sizeof(float) : sizeof(double);
    const std::int64_t b = bands;
    const std::int64_t lanes = lanes_for(bands);
    const std::int64_t workers = most_workers();
    const std::int64_t pointer = sizeof(void*);
    const std::int64_t across_weights = std::int64_t(lanczos_axis_bytes(source_width, width, std::size_t(sum)));
    const std::int64_t down_weights = std::int64_t(lanczos_axis_bytes(source_height, height, std::size_t(sum)));
    // The most source rows one output row reads down.
    const std::int64_t down_taps = lanczos_axis_stride(source_height, height);
    const std::int64_t stretch = std::int64_t(down_stretch(width, bands));
    const std::int64_t row_across = (std::int64_t(source_width) + width) * lanes * sum;
    switch (order_for(source_width, source_height, width, height, premultiply)) {
    case Order::COPY: return 0;
    case Order::ACROSS: return across_weights + workers * row_across;
    case Order::DOWN: return down_weights + workers * (stretch * sum + down_taps * pointer);
    case Order::ACROSS_THEN_DOWN: {
        const std::int64_t rings = std::min<std::int64_t>(workers, ring_workers(source_height, int(down_taps)));
        return across_weights + down_weights + workers * (row_across + stretch * sum + down_taps * pointer) +
               rings * down_taps * std::int64_t(width) * b * between;
    }
    case Order::DOWN_THEN_ACROSS:
        return across_weights + down_weights +
               workers * (std::int64_t(source_width) * b * sum + row_across + down_taps * pointer);
    }
    return 0;
}
