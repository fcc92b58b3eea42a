/*
 * Builds, for one axis of a Lanczos 3 resample, the table of source positions and whole-number
 * weights that each output sample reads. lanczos_axis walks the output samples, sums the kernel
 * over each one's window, folds taps beyond the edge onto the edge sample, trims zero weights at
 * both ends, scales to lanczos_one<W>() and rounds, then puts the rounding error on the largest
 * weight. The sizing helpers reuse stride_for's formula without building a table.
 */
#include "imaging/pixels/LanczosWeights.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int LOBES = 3;

double lanczos3(double x) {
    // Caught first because the formula below would divide zero by zero.
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= LOBES) return 0.0;
    const double pi_x = M_PI * x;
    return LOBES * std::sin(pi_x) * std::sin(pi_x / LOBES) / (pi_x * pi_x);
}

// Never below 1: enlarging keeps the kernel at its own width, while shrinking 1000 to 250 gives 4.
double stretch_of(int source, int target) { return std::max(1.0, double(source) / target); }

// Enough room for every output sample's taps: the kernel's width in source
// samples plus one at each end for rounding, and never more than the source.
int stride_for(int source, int target) {
    // Shrinking 1000 to 250 gives ceil(24) + 2 = 26; enlarging 100 to 400 gives 6 + 2 = 8; a
    // 5-sample source caps it at 5.
    return int(std::min<double>(source, std::ceil(2 * LOBES * stretch_of(source, target)) + 2));
}

}  // namespace

template <typename W>
double LanczosAxis<W>::mean_taps() const {
    double total = 0;
    for (const int n : count) total += n;
    return count.empty() ? 0.0 : total / double(count.size());
}

template <typename W>
LanczosAxis<W> lanczos_axis(int source, int target) {
    constexpr double one = lanczos_one<W>();
    const double scale = double(source) / target;
    const double stretch = stretch_of(source, target);
    const double support = LOBES * stretch;
    LanczosAxis<W> axis;
    axis.stride = stride_for(source, target);
    axis.first.resize(std::size_t(target));
    axis.count.resize(std::size_t(target));
    axis.weights.assign(std::size_t(target) * std::size_t(axis.stride), W(0));
    std::vector<double> raw(std::size_t(axis.stride));
    for (int i = 0; i < target; ++i) {
        // Source 4 to target 2: scale 2, so output 0 centres at 0.5, halfway between source
        // samples 0 and 1.
        const double centre = (i + 0.5) * scale - 0.5;
        const int low = int(std::floor(centre - support));
        const int high = int(std::ceil(centre + support));
        const int begin = std::clamp(low, 0, source - 1);
        const int end = std::clamp(high, 0, source - 1);
        std::fill(raw.begin(), raw.end(), 0.0);
        double sum = 0;
        for (int j = low; j <= high; ++j) {
            const double weight = lanczos3((centre - j) / stretch);
            // Clamping piles the weight of positions past either end onto the edge sample, which
            // is how the edge pixel repeats.
            raw[std::size_t(std::clamp(j, 0, source - 1) - begin)] += weight;
            sum += weight;
        }
        // Taps whose weight is nothing (the kernel's zeros at its ends) are
        // not read at all.
        int from = 0;
        int to = end - begin;
        while (from < to && raw[std::size_t(from)] == 0.0) ++from;
        while (to > from && raw[std::size_t(to)] == 0.0) --to;
        W* weights = axis.weights.data() + std::size_t(i) * std::size_t(axis.stride);
        double total = 0;
        int largest = 0;
        for (int k = from; k <= to; ++k) {
            // With one = 32768 (float), a tap holding a quarter of the sum becomes 8192.
            const double weight = std::round(raw[std::size_t(k)] / sum * one);
            weights[k - from] = W(weight);
            total += weight;
            if (weight > weights[largest]) largest = k - from;
        }
        // What rounding took from the sum, or added to it, goes back on the
        // largest weight.
        weights[largest] = W(weights[largest] + (one - total));
        // Shifted past the trimmed leading zeros, so weights[0] pairs with source sample first.
        axis.first[std::size_t(i)] = begin + from;
        axis.count[std::size_t(i)] = to - from + 1;
    }
    return axis;
}

int lanczos_axis_stride(int source, int target) { return stride_for(source, target); }

std::size_t lanczos_axis_bytes(int source, int target, std::size_t weight_bytes) {
    // Per output sample: one weight row of stride entries, plus one int each in first and count.
    return std::size_t(target) * (std::size_t(stride_for(source, target)) * weight_bytes + 2 * sizeof(int));
}

// Kernel width in source samples plus one, capped at the source; shrinking 1000 to 250 gives 25.
double lanczos_taps(int source, int target) { return std::min<double>(source, 2 * LOBES * stretch_of(source, target) + 1); }

// The template definitions live here, so both weight types are built here.
template struct LanczosAxis<float>;
template struct LanczosAxis<double>;
template LanczosAxis<float> lanczos_axis<float>(int, int);
template LanczosAxis<double> lanczos_axis<double>(int, int);
