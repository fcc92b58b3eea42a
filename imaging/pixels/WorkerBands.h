#pragma once

// Private to imaging/: one job split into bands of rows over a small fixed
// set of threads, all joined before the call returns. The command that
// asked still runs to completion on its own thread; it merely gets the
// machine's other cores for the duration.

#include <cstdint>
#include <functional>

// How many workers a job of about `operations` multiply-adds over `rows`
// rows is worth: one for small jobs (a thread costs more than it saves),
// otherwise one per core, at most eight, and never more than rows.
int worker_count(double operations, int rows);

// The most workers worker_count() ever gives on this machine.
int most_workers();

// Calls band(worker, begin, end) for `workers` contiguous bands (at most
// eight, never more than rows) that together cover rows 0 .. rows - 1, the
// first on the calling thread. `band` must not throw. A thread that cannot
// be started, whatever the reason (no thread left, no memory), has its band
// run on the calling thread instead, so the call always completes.
//
// Within work that can be cancelled (WorkControl.h) each band is handed to
// `band` in consecutive slices, in order and on one thread, so a band may
// keep state from one slice to the next; between slices the rows done are
// reported as progress, and a cancel stops the remaining slices, after
// which the call throws WorkCancelled once every thread has joined.
void run_in_bands(int rows, int workers, const std::function<void(int worker, int begin, int end)>& band);
