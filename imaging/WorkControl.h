#pragma once

// What long work and the one waiting for it share: a request to stop and
// how far the work has come. The work runs on a thread of its own with a
// WorkScope naming its control; the imaging calls it makes look the
// control up there, so no call between the command and the pixels needs
// to pass it along.

#include "imaging/ImagingError.h"

#include <atomic>

class WorkControl {
public:
    // Asks the work to stop; it does at its next check.
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

    // How far the work has come, from 0 to 1; negative while the work
    // cannot tell (at first, and for work that reports nothing).
    void report(double fraction) noexcept { progress_.store(fraction, std::memory_order_relaxed); }
    double progress() const noexcept { return progress_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<double> progress_{-1};
};

// Raised by work that stopped because it was asked to.
class WorkCancelled : public ImagingError {
public:
    WorkCancelled() : ImagingError(QStringLiteral("cancelled")) {}
};

// While it lives, the work on this thread reports to `control`.
class WorkScope {
public:
    explicit WorkScope(WorkControl& control);
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    WorkControl* outer_;
};

// The control of the work running on this thread; null outside any.
WorkControl* current_work();

// Throws WorkCancelled when the work on this thread was asked to stop.
void stop_if_cancelled();

// Reports `fraction` (0 to 1, negative for "cannot tell") for the work on
// this thread, if any.
void report_progress(double fraction);
