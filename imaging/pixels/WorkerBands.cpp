#include "imaging/pixels/WorkerBands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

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
    workers = std::max(1, std::min(workers, rows));
    const auto begin_of = [&](int worker) { return int(std::int64_t(rows) * worker / workers); };
    std::vector<std::thread> threads;
    std::vector<int> left_over;
    threads.reserve(std::size_t(workers));
    left_over.reserve(std::size_t(workers));
    for (int worker = 1; worker < workers; ++worker) {
        try {
            threads.emplace_back(band, worker, begin_of(worker), begin_of(worker + 1));
        } catch (const std::system_error&) {
            left_over.push_back(worker);
        }
    }
    band(0, 0, begin_of(1));
    for (const int worker : left_over) band(worker, begin_of(worker), begin_of(worker + 1));
    for (std::thread& thread : threads) thread.join();
}
