#pragma once

// Private to imaging/: where each output sample of one axis of a Lanczos 3
// resample reads, and with what weights.

#include <cstddef>
#include <type_traits>
#include <vector>

// Weights are whole numbers that sum to exactly lanczos_one<W>() for every
// output sample, so that a flat picture stays exactly flat at any factor.
// They are held in the floating-point type W that the sums are taken in
// (SSE2 has no vector multiply of 32-bit integers, and whole numbers below
// 2^24 or 2^53 are exact in a float or a double): in a float, 15 fraction
// bits keep every product and partial sum of 8-bit samples a whole number
// below 2^24, so exact; in a double, 27 keep those of 16-bit samples below
// 2^53. Colour weighted by alpha, and sums of what the first pass left,
// are rounded only to the type's own precision, far below a step. With 27
// bits the rounding of the weights themselves stays far below a step even
// over the thousands of taps of a thousandfold shrink; 15 are enough only
// where the taps are few, which is where the resampler uses floats.
template <typename W>
constexpr int lanczos_fraction_bits() {
    static_assert(std::is_same_v<W, float> || std::is_same_v<W, double>);
    return std::is_same_v<W, float> ? 15 : 27;
}

template <typename W>
constexpr W lanczos_one() {
    return W(1 << lanczos_fraction_bits<W>());
}

template <typename W>
struct LanczosAxis {
    // For output sample i: the first source sample it reads, how many it
    // reads, and their weights at weights[i * stride ...]. Positions beyond
    // the edge, which repeat the edge sample, are already folded into the
    // edge's weight, so every read lies inside the source.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<W> weights;
    int stride = 0;

    const W* weights_of(int i) const { return weights.data() + std::size_t(i) * std::size_t(stride); }
    // The mean number of source samples an output sample reads.
    double mean_taps() const;
};

// The axis of `source` samples resampled to `target`. Pixel centres sit at
// half-integers, so the picture never shifts. Shrinking widens the kernel
// by the factor (three times the factor source samples on each side), as a
// true Lanczos resize does; enlarging keeps it at three samples a side.
template <typename W>
LanczosAxis<W> lanczos_axis(int source, int target);

// The most taps any output sample of the axis reads: LanczosAxis::stride.
int lanczos_axis_stride(int source, int target);

// The bytes lanczos_axis<W>(source, target) holds, without building it.
std::size_t lanczos_axis_bytes(int source, int target, std::size_t weight_bytes);

// About how many source samples an output sample of the axis reads.
double lanczos_taps(int source, int target);
