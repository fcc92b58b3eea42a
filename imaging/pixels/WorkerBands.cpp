#include "imaging/pixels/WorkerBands.h"

#include "imaging/WorkControl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace {

constexpr int MAX_WORKERS = 8;
// Below this many multiply-adds (a few milliseconds of work) one thread
// does it all.
constexpr double OPERATIONS_PER_WORKER = 4e6;
// Work that can be cancelled looks at its control this many times a band.
constexpr int SLICES_PER_BAND = 64;

}  // namespace

int most_workers() { return std::clamp(int(std::thread::hardware_concurrency()), 1, MAX_WORKERS); }

int worker_count(double operations, int rows) {
    const int cores = most_workers();
    const int worth = int(std::clamp(operations / OPERATIONS_PER_WORKER, 1.0, double(cores)));
    return std::max(1, std::min(worth, rows));
}

void run_in_bands(int rows, int workers, const std::function<void(int worker, int begin, int end)>& band) {
    workers = std::clamp(std::min(workers, rows), 1, MAX_WORKERS);
    const auto begin_of = [&](int worker) { return int(std::int64_t(rows) * worker / workers); };
    // Each worker's band is made a slice at a time, so that the work on the
    // calling thread can be followed and cancelled between slices; the
    // workers' threads know nothing of it but what is captured here.
    WorkControl* const control = current_work();
    std::atomic<std::int64_t> rows_done{0};
    const auto sliced_band = [&band, control, &rows_done, rows](int worker, int begin, int end) {
        const int step = control ? std::max(1, (end - begin) / SLICES_PER_BAND) : std::max(1, end - begin);
        for (int from = begin; from < end; from += step) {
            if (control && control->cancelled()) return;
            const int to = std::min(end, from + step);
            band(worker, from, to);
            if (control) control->report(double(rows_done += to - from) / rows);
        }
    };
    {
        // A fixed set, so that nothing is allocated besides the threads;
        // joined on every way out, since a joinable thread destroyed ends
        // the program.
        struct Threads {
            std::array<std::thread, MAX_WORKERS> started;
            ~Threads() {
                for (std::thread& thread : started) {
                    if (thread.joinable()) thread.join();
                }
            }
        } threads;
        for (int worker = 1; worker < workers; ++worker) {
            try {
                threads.started[std::size_t(worker)] =
                    std::thread(sliced_band, worker, begin_of(worker), begin_of(worker + 1));
            } catch (...) {
                // No thread to be had (std::system_error) or no memory for
                // the state it starts from (std::bad_alloc): the band is
                // done below.
            }
        }
        sliced_band(0, 0, begin_of(1));
        for (int worker = 1; worker < workers; ++worker) {
            if (!threads.started[std::size_t(worker)].joinable()) {
                sliced_band(worker, begin_of(worker), begin_of(worker + 1));
            }
        }
    }
    stop_if_cancelled();
}
