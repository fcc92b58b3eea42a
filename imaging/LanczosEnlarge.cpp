#include "imaging/LanczosEnlarge.h"

#include "imaging/ImagingError.h"
#include "imaging/VipsCall.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

constexpr int LOBES = 3;
// Enlarging keeps the kernel at its natural width, so each output sample
// draws on six source samples.
constexpr int TAPS = 2 * LOBES;

// Fixed-point weights carry 14 fractional bits: a 16-bit sample times the
// largest positive weights of a Lanczos 3 row still fits in 32 bits.
constexpr int FIXED_SHIFT = 14;
constexpr std::int32_t FIXED_ONE = 1 << FIXED_SHIFT;

double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= LOBES) return 0.0;
    const double pi_x = M_PI * x;
    return LOBES * std::sin(pi_x) * std::sin(pi_x / LOBES) / (pi_x * pi_x);
}

// 8- and 16-bit samples are filtered in fixed point, 32-bit integers in
// double, floats in their own precision.
template <typename T>
constexpr bool FIXED_POINT = std::is_integral_v<T> && sizeof(T) <= 2;

// 8-bit samples take 16-bit weights, which the compiler multiplies eight
// at a time; the sums are 32-bit either way.
template <typename T>
using Weight = std::conditional_t<
    FIXED_POINT<T>, std::conditional_t<sizeof(T) == 1, std::int16_t, std::int32_t>,
    std::conditional_t<std::is_same_v<T, float>, float, double>>;

template <typename T>
using Sum = std::conditional_t<FIXED_POINT<T>, std::int32_t, Weight<T>>;

// Where one output sample reads: the first of its six source positions
// (possibly beyond the edge) and their weights.
template <typename T>
struct Taps {
    int first = 0;
    std::array<Weight<T>, TAPS> weight{};
};

template <typename T>
std::vector<Taps<T>> taps_for(int source_size, int target_size) {
    const double scale = double(source_size) / target_size;
    std::vector<Taps<T>> all(static_cast<size_t>(target_size));
    for (int i = 0; i < target_size; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        Taps<T>& taps = all[size_t(i)];
        taps.first = int(std::floor(centre)) - (LOBES - 1);
        std::array<double, TAPS> weight{};
        double sum = 0;
        for (int k = 0; k < TAPS; ++k) sum += weight[size_t(k)] = lanczos3(centre - (taps.first + k));
        for (double& w : weight) w /= sum;
        if constexpr (FIXED_POINT<T>) {
            // Rounded weights are put back to a sum of exactly one on the
            // largest, so a flat area stays exactly flat.
            std::int32_t total = 0;
            size_t largest = 0;
            for (size_t k = 0; k < TAPS; ++k) {
                taps.weight[k] = Weight<T>(std::lround(weight[k] * FIXED_ONE));
                total += taps.weight[k];
                if (weight[k] > weight[largest]) largest = k;
            }
            taps.weight[largest] = Weight<T>(taps.weight[largest] + FIXED_ONE - total);
        } else {
            for (size_t k = 0; k < TAPS; ++k) taps.weight[k] = Weight<T>(weight[k]);
        }
    }
    return all;
}

template <typename T>
inline T to_sample(Sum<T> sum) {
    if constexpr (FIXED_POINT<T>) {
        const std::int32_t value = (sum + FIXED_ONE / 2) >> FIXED_SHIFT;
        return T(std::clamp<std::int32_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (std::is_integral_v<T>) {
        return T(std::clamp(std::floor(sum + 0.5), double(std::numeric_limits<T>::min()),
                            double(std::numeric_limits<T>::max())));
    } else {
        return T(sum);
    }
}

// Each output row is a weighted sum of six whole source rows: one pass down
// the row per output row, which the compiler vectorises.
template <typename T>
void enlarge_rows(const vips::VImage& source, VipsImage* target) {
    VipsImage* in = source.get_image();
    const int rows = in->Ysize;
    const size_t samples = size_t(in->Xsize) * size_t(in->Bands);
    const std::vector<Taps<T>> all = taps_for<T>(rows, target->Ysize);
    for (int y = 0; y < target->Ysize; ++y) {
        const Taps<T>& taps = all[size_t(y)];
        std::array<const T*, TAPS> row;
        for (int k = 0; k < TAPS; ++k) {
            row[size_t(k)] = reinterpret_cast<const T*>(VIPS_IMAGE_ADDR(in, 0, std::clamp(taps.first + k, 0, rows - 1)));
        }
        const std::array<Weight<T>, TAPS> w = taps.weight;
        T* out = reinterpret_cast<T*>(VIPS_IMAGE_ADDR(target, 0, y));
        for (size_t i = 0; i < samples; ++i) {
            const Sum<T> sum = Sum<T>(w[0] * row[0][i]) + w[1] * row[1][i] + w[2] * row[2][i] + w[3] * row[3][i] +
                                  w[4] * row[4][i] + w[5] * row[5][i];
            out[i] = to_sample<T>(sum);
        }
    }
}

// Each output pixel is a weighted sum of six neighbouring source pixels of
// its row; positions beyond the edge read the edge pixel.
template <typename T, int BANDS>
void enlarge_columns_of(const vips::VImage& source, VipsImage* target, int bands_at_run_time) {
    VipsImage* in = source.get_image();
    const int bands = BANDS > 0 ? BANDS : bands_at_run_time;
    const int columns = in->Xsize;
    const int width = target->Xsize;
    const std::vector<Taps<T>> all = taps_for<T>(columns, width);
    // Sample offsets of the six pixels of every output column, edge included.
    std::vector<std::array<int, TAPS>> offsets(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        for (int k = 0; k < TAPS; ++k) {
            offsets[size_t(x)][size_t(k)] = std::clamp(all[size_t(x)].first + k, 0, columns - 1) * bands;
        }
    }
    for (int y = 0; y < target->Ysize; ++y) {
        const T* row = reinterpret_cast<const T*>(VIPS_IMAGE_ADDR(in, 0, y));
        T* out = reinterpret_cast<T*>(VIPS_IMAGE_ADDR(target, 0, y));
        for (int x = 0; x < width; ++x) {
            const std::array<Weight<T>, TAPS>& w = all[size_t(x)].weight;
            const std::array<int, TAPS>& at = offsets[size_t(x)];
            for (int b = 0; b < bands; ++b) {
                const Sum<T> sum = Sum<T>(w[0] * row[at[0] + b]) + w[1] * row[at[1] + b] + w[2] * row[at[2] + b] +
                                      w[3] * row[at[3] + b] + w[4] * row[at[4] + b] + w[5] * row[at[5] + b];
                out[b] = to_sample<T>(sum);
            }
            out += bands;
        }
    }
}

template <typename T>
void enlarge_columns(const vips::VImage& source, VipsImage* target) {
    // The common band counts get a loop the compiler can unroll.
    switch (source.bands()) {
    case 1: enlarge_columns_of<T, 1>(source, target, 1); break;
    case 3: enlarge_columns_of<T, 3>(source, target, 3); break;
    case 4: enlarge_columns_of<T, 4>(source, target, 4); break;
    default: enlarge_columns_of<T, 0>(source, target, source.bands()); break;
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

template <template <typename> class Pass>
vips::VImage run_pass(const vips::VImage& image, int width, int height) {
    if (image.coding() != VIPS_CODING_NONE || vips_band_format_iscomplex(image.format())) {
        throw ImagingError(QStringLiteral("cannot resize an image of complex or coded samples"));
    }
    const vips::VImage source = vips_call([&] { return image.copy_memory(); });
    vips::VImage target = blank_like(source, width, height);
    VipsImage* out = target.get_image();
    switch (source.format()) {
    case VIPS_FORMAT_UCHAR: Pass<std::uint8_t>::run(source, out); break;
    case VIPS_FORMAT_CHAR: Pass<std::int8_t>::run(source, out); break;
    case VIPS_FORMAT_USHORT: Pass<std::uint16_t>::run(source, out); break;
    case VIPS_FORMAT_SHORT: Pass<std::int16_t>::run(source, out); break;
    case VIPS_FORMAT_UINT: Pass<std::uint32_t>::run(source, out); break;
    case VIPS_FORMAT_INT: Pass<std::int32_t>::run(source, out); break;
    case VIPS_FORMAT_FLOAT: Pass<float>::run(source, out); break;
    case VIPS_FORMAT_DOUBLE: Pass<double>::run(source, out); break;
    default: throw ImagingError(QStringLiteral("cannot resize an image of this sample format"));
    }
    return target;
}

template <typename T>
struct RowPass {
    static void run(const vips::VImage& source, VipsImage* target) { enlarge_rows<T>(source, target); }
};

template <typename T>
struct ColumnPass {
    static void run(const vips::VImage& source, VipsImage* target) { enlarge_columns<T>(source, target); }
};

}  // namespace

vips::VImage lanczos_enlarge_width(const vips::VImage& image, int width) {
    if (width < image.width()) throw ImagingError(QStringLiteral("the enlarger cannot shrink an image"));
    return run_pass<ColumnPass>(image, width, image.height());
}

vips::VImage lanczos_enlarge_height(const vips::VImage& image, int height) {
    if (height < image.height()) throw ImagingError(QStringLiteral("the enlarger cannot shrink an image"));
    return run_pass<RowPass>(image, image.width(), height);
}
