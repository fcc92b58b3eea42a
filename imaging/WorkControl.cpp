/*
 * Keeps a per-thread pointer to the active WorkControl; nested scopes each restore the one they
 * replaced.
 */
#include "imaging/WorkControl.h"

namespace {

thread_local WorkControl* current = nullptr;

}  // namespace

WorkScope::WorkScope(WorkControl& control) : outer_(current) { current = &control; }

WorkScope::~WorkScope() { current = outer_; }

WorkControl* current_work() { return current; }

void stop_if_cancelled() {
    // Outside any scope this does nothing.
    if (current && current->cancelled()) throw WorkCancelled();
}

void report_progress(double fraction) {
    if (current) current->report(fraction);
}
