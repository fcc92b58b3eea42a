/*
 * Runs the neighbour decodes one at a time on low-priority threads, each job's state shared
 * between its thread and the window's thread through a shared_ptr. preload() trims what is held
 * and queues paths, start_next() launches the first waiting path if memory allows, and the
 * thread's end is queued back to job_finished(), which keeps the result only if the job is still
 * current_ and then starts the next. abandon_running() only forgets current_: that thread runs on,
 * listed in jobs_, until it ends, and the destructor waits for every such thread.
 */
#include "document/NeighbourPreloads.h"

#include "imaging/AvailableMemory.h"
#include "imaging/DisplayAlpha.h"
#include "imaging/ImageDecoder.h"
#include "imaging/MemoryBudget.h"
#include "imaging/WorkControl.h"
#include "view/ViewFit.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace {

// Also bounds held_, since preload() drops every held path outside the first MOST_HELD.
constexpr qsizetype MOST_HELD = 2;

// Checked before a decode starts and again when it ends, since the decoded image itself has taken
// memory meanwhile.
bool leaves_free(std::int64_t keep_free) { return usable_memory(available_memory_now()) >= keep_free; }

}  // namespace

struct NeighbourPreloads::Job {
    WorkControl control;
    QString path;
    std::int64_t file_size = 0;
    QDateTime modified;
    std::optional<RasterImage> image;
    QImage display;
    bool failed = false;
    QThread* thread = nullptr;
};

NeighbourPreloads::NeighbourPreloads(QObject* parent) : QObject(parent) {}

NeighbourPreloads::~NeighbourPreloads() {
    // Every job is cancelled before any is waited for, so the threads wind down side by side
    // rather than one after another.
    for (const std::shared_ptr<Job>& job : jobs_) job->control.cancel();
    for (const std::shared_ptr<Job>& job : jobs_) {
        job->thread->wait();
        delete job->thread;
    }
}

void NeighbourPreloads::preload(const QStringList& paths, const DisplayColour& colour, std::int64_t keep_free) {
    abandon_running();
    const QStringList wanted = paths.mid(0, MOST_HELD);
    // Example: holding a and b, a call with c, a drops b, keeps a and queues only c.
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&](const Preload& preload) { return !wanted.contains(preload.path); }),
                held_.end());
    for (const QString& path : wanted) {
        if (!holds(path)) waiting_.append(path);
    }
    colour_ = colour;
    keep_free_ = keep_free;
    start_next();
}

bool NeighbourPreloads::holds(const QString& path) const {
    return std::any_of(held_.begin(), held_.end(), [&](const Preload& preload) { return preload.path == path; });
}

std::optional<Preload> NeighbourPreloads::take(const QString& path) {
    for (auto held = held_.begin(); held != held_.end(); ++held) {
        if (held->path != path) continue;
        Preload preload = std::move(*held);
        held_.erase(held);
        const QFileInfo file(path);
        // The preload is erased before this check, so a changed file loses it too; only size and
        // modification time are compared, not content.
        if (!file.exists() || file.size() != preload.file_size || file.lastModified() != preload.modified) {
            return std::nullopt;
        }
        return preload;
    }
    return std::nullopt;
}

void NeighbourPreloads::abandon_running() {
    waiting_.clear();
    // The cancelled job stays in jobs_ until its thread ends; job_finished() then finds it is no
    // longer current_ and drops its result.
    if (current_) current_->control.cancel();
    current_.reset();
}

void NeighbourPreloads::drop_all() {
    abandon_running();
    held_.clear();
}

void NeighbourPreloads::start_next() {
    if (current_ || waiting_.isEmpty()) return;
    if (!leaves_free(keep_free_)) {
        // Short of memory, the rest of the queue is given up rather than tried later.
        waiting_.clear();
        return;
    }
    auto job = std::make_shared<Job>();
    const QString path = waiting_.takeFirst();
    const QFileInfo file(path);
    // Read before the decode: a change during it then shows as a change.
    job->path = path;
    job->file_size = file.size();
    job->modified = file.lastModified();
    const DisplayColour colour = colour_;
    // An icon file shows the size its open chooses, not the decoded picture:
    // its bitmap is made then.
    const bool make_display = !is_icon_file(path);
    // The thread holds only its job: nothing of the window, no widget.
    Job* const work = job.get();
    // The raw pointer stays valid while the thread runs, because jobs_ and the finished slot's
    // capture both hold the shared_ptr.
    job->thread = QThread::create([work, colour, make_display] {
        const WorkScope scope(work->control);
        try {
            work->image = decode_image(work->path);
            stop_if_cancelled();
            if (make_display) work->display = to_display_with_alpha(*work->image, colour);
        } catch (...) {
            work->failed = true;
        }
    });
    // Queued, so job_finished() runs on this object's thread, where held_, current_ and jobs_ are
    // touched.
    connect(job->thread, &QThread::finished, this, [this, job] { job_finished(job); }, Qt::QueuedConnection);
    jobs_.append(job);
    current_ = job;
    job->thread->start(QThread::LowPriority);
}

void NeighbourPreloads::job_finished(const std::shared_ptr<Job>& job) {
    jobs_.removeOne(job);
    job->thread->wait();
    delete job->thread;
    job->thread = nullptr;
    if (job != current_) return;  // abandoned: the result is dropped
    current_.reset();
    // A cancel that came after the decode completed still drops the result.
    const bool kept = !job->failed && !job->control.cancelled() && leaves_free(keep_free_);
    if (kept) held_.push_back(Preload{job->path, job->file_size, job->modified, std::move(*job->image), std::move(job->display)});
    // The image of a dropped result is freed here, not whenever the last shared_ptr to the job
    // goes.
    job->image.reset();
    job->display = QImage();
    const QString path = job->path;
    Q_EMIT decode_ended(path, kept);
    start_next();
}
