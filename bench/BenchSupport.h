#pragma once

#include "imaging/RasterImage.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <string>

namespace bench {

// The floor for making a new image of `bytes` bytes: allocating fresh memory
// and copying into it (page faults included), best of several runs, seconds.
double copy_floor_seconds(std::size_t bytes);

// Times each iteration of `work` and reports, besides Google Benchmark's own
// figures, "x_copy": the mean iteration time over copy_floor_seconds(bytes).
template <typename Work>
void run_against_copy_floor(benchmark::State& state, std::size_t bytes, Work&& work) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_copy"] = total / double(state.iterations()) / copy_floor_seconds(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` and then `theirs`, the yardstick (usually the same work done
// by libvips alone), in every iteration, so that both see the same load on
// a shared machine. The iteration time is ours (register the benchmark with
// UseManualTime()); the counters give both means in milliseconds and
// "x_{label}", ours over theirs.
template <typename Ours, typename Theirs>
void run_beside(benchmark::State& state, const std::string& label, Ours&& ours, Theirs&& theirs) {
    double ours_total = 0;
    double theirs_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ours();
        const double elapsed = seconds_since(start);
        ours_total += elapsed;
        state.SetIterationTime(elapsed);
        start = std::chrono::steady_clock::now();
        theirs();
        theirs_total += seconds_since(start);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours_total / n * 1000;
    state.counters[label + "_ms"] = theirs_total / n * 1000;
    state.counters["x_" + label] = ours_total / theirs_total;
}

// A 6000 × 4000 photo-like test picture in `mode` ("RGB" or "RGBA").
RasterImage large_picture(const QString& mode);

// The same picture written once per process as a file of `extension`.
QString large_file(const QString& extension);

constexpr int LARGE_WIDTH = 6000;
constexpr int LARGE_HEIGHT = 4000;

}  // namespace bench
