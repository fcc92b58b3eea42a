#include "app/CommandGate.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// How often a waiting command looks whether a dialog has gone.
constexpr int MODAL_RETRY_MS = 50;

}  // namespace

CommandGate::CommandGate(std::function<Activity()> activity, QObject* parent)
    : QObject(parent), activity_(std::move(activity)) {}

std::optional<CommandGate::Passage> CommandGate::enter(Kind kind, std::function<void()> again) {
    if (admitting_) {
        admitting_ = false;
        return Passage(this, true);
    }
    // A dialog of the program's own has the user: the program's timers wait
    // for it too.
    if (is_idle() && !(kind == Kind::tick && QApplication::activeModalWidget())) return Passage(this, false);
    // Something runs, or others wait their turn before this one.
    const Activity now = activity_();
    if (kind == Kind::tick || now.opening || now.busy_with.isEmpty()) {
        _wait(kind, std::move(again), now);
        return std::nullopt;
    }
    Q_EMIT refused(now.busy_with);
    return std::nullopt;
}

bool CommandGate::replacement_waiting() const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [](const Waiting& waiting) { return waiting.kind == Kind::replace; });
}

void CommandGate::_wait(Kind kind, std::function<void()> again, const Activity& now) {
    waiting_.append(Waiting{kind, std::move(again), now.opening && kind == Kind::work, now.generation});
    if (kind == Kind::replace && now.opening) Q_EMIT openGiveUpRequested();
    // Waiting behind nothing that runs: its turn comes once the events
    // before it are done.
    _schedule_next();
}

void CommandGate::_leave() {
    --running_;
    _schedule_next();
}

void CommandGate::_schedule_next() {
    if (running_ > 0 || waiting_.isEmpty() || next_scheduled_) return;
    // The next one starts once the command that ended has unwound, or once
    // a dialog still open is gone.
    next_scheduled_ = true;
    const int after_ms = QApplication::activeModalWidget() ? MODAL_RETRY_MS : 0;
    QTimer::singleShot(after_ms, this, [this] {
        next_scheduled_ = false;
        _run_next();
    });
}

void CommandGate::_run_next() {
    if (running_ > 0 || waiting_.isEmpty()) return;
    if (QApplication::activeModalWidget()) {
        _schedule_next();
        return;
    }
    Waiting next = waiting_.takeFirst();
    // Work meant for a picture that never came in would land on another.
    if (next.for_opening && activity_().generation == next.generation) {
        int dropped = 1;
        while (!waiting_.isEmpty() && waiting_.first().for_opening && waiting_.first().generation == next.generation) {
            waiting_.removeFirst();
            ++dropped;
        }
        Q_EMIT waitingDropped(dropped);
    } else {
        admitting_ = true;
        next.again();
        // A command that found nothing to do never asked for its turn.
        admitting_ = false;
    }
    _schedule_next();
}
