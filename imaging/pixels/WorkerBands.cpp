#include "imaging/pixels/WorkerBands.h"

#include <algorithm>
#include <array>
#include <thread>

namespace {

constexpr int MAX_WORKERS = 8;
// Below this many multiply-adds (a few milliseconds of work) one thread
// does it all.
constexpr double OPERATIONS_PER_WORKER = 4e6;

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
    // A fixed set, so that nothing is allocated besides the threads; joined
    // on every way out, since a joinable thread destroyed ends the program.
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
            threads.started[std::size_t(worker)] = std::thread(band, worker, begin_of(worker), begin_of(worker + 1));
        } catch (...) {
            // No thread to be had (std::system_error) or no memory for the
            // state it starts from (std::bad_alloc): the band is done below.
        }
    }
    band(0, 0, begin_of(1));
    for (int worker = 1; worker < workers; ++worker) {
        if (!threads.started[std::size_t(worker)].joinable()) band(worker, begin_of(worker), begin_of(worker + 1));
    }
}
