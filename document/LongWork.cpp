// Long work off the window's thread: its progress and Cancel on the status
// line, Escape cancelling, and the refusal of commands meanwhile.

#include "app/Quorvane.h"
#include "document/BackgroundWork.h"
#include "document/BusyIndicator.h"
#include "document/NeighbourPreloads.h"
#include "document/WorkProgress.h"

#include <QEventLoop>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <utility>

namespace {

// Work done sooner than this shows only its status message.
constexpr int SHOW_PROGRESS_AFTER_MS = 400;
constexpr int PROGRESS_POLL_MS = 50;
constexpr int BUSY_MESSAGE_MS = 2000;
constexpr int CANCELLED_MESSAGE_MS = 3000;

// "Saving a.png..." -> "Saving a.png".
QString without_ellipsis(QString text) {
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    else if (text.endsWith(QChar(0x2026))) text.chop(1);
    return text;
}

}  // namespace

void Quorvane::_create_work_progress() {
    _work_progress = new WorkProgress(status_bar);
    status_bar->addPermanentWidget(_work_progress);
    _work_progress->hide();
    connect(_work_progress, &WorkProgress::cancel_requested, this, &Quorvane::cancel_work);
}

bool Quorvane::is_busy() const { return _running_work != nullptr; }

bool Quorvane::is_settled() const { return !is_busy() && _gate->is_idle() && !_first_view; }

void Quorvane::cancel_work() {
    if (!_running_work) return;
    _running_work->cancel();
    _work_progress->show_cancelling();
}

void Quorvane::_create_gate() {
    _gate = new CommandGate([this] { return _activity(); }, this);
    connect(_gate, &CommandGate::refused, this, [this](const QString& busy_with) {
        status_bar->showMessage(tr("Busy: %1").arg(without_ellipsis(busy_with)), BUSY_MESSAGE_MS);
    });
    connect(_gate, &CommandGate::openGiveUpRequested, this, [this] {
        if (_opening_path) cancel_work();
    });
    connect(_gate, &CommandGate::waitingDropped, this, [this] {
        status_bar->showMessage(tr("Not done: the image it was meant for did not open"), BUSY_MESSAGE_MS);
    });
}

CommandGate::Activity Quorvane::_activity() const {
    CommandGate::Activity activity;
    activity.opening = is_busy() && _opening_path;
    if (is_busy() && !activity.opening) activity.busy_with = _running_what;
    activity.generation = document.generation();
    return activity;
}

std::optional<CommandGate::Passage> Quorvane::_pass(CommandGate::Kind kind, std::function<void()> again) {
    if (kind == CommandGate::Kind::replace && _activity().opening) {
        // It runs once the open has given way, without asking again about
        // the document shown: that was answered when the open began.
        again = [this, again = std::move(again)] {
            const QScopedValueRollback agreed(_replacement_agreed, true);
            again();
        };
    }
    std::optional<CommandGate::Passage> passage = _gate->enter(kind, std::move(again));
    if (!passage) return std::nullopt;
    // Only a step that waited for an open to give way goes on from its file.
    if (kind != CommandGate::Kind::replace || !passage->waited()) _given_way_path.reset();
    // A first view's full decode: work waits for the picture it needs (a
    // command that replaces the document gives the decode up instead).
    if (kind == CommandGate::Kind::work && !_await_full_picture()) return std::nullopt;
    return passage;
}

void Quorvane::_update_escape_key() { _escape->setEnabled(is_busy() || isFullScreen()); }

bool Quorvane::_run_long_work(const QString& what, const std::function<void()>& work) {
    // One long work at a time; the gate keeps commands from meeting here.
    if (is_busy()) {
        status_bar->showMessage(tr("Busy: %1").arg(without_ellipsis(_running_what)), BUSY_MESSAGE_MS);
        return false;
    }
    // The command has the machine: a preload still decoding is given up.
    neighbour_preloads->abandon_running();
    WorkControl control;
    // Registered before the first repaint: whatever that lets through
    // finds the window busy.
    _running_work = &control;
    _running_what = what;
    const quint64 generation = document.generation();
    BusyIndicator busy(status_bar, what);
    _update_escape_key();
    Q_EMIT busy_changed(true);

    // The window's own events go on while the work runs: it repaints, the
    // view zooms and scrolls, and commands meet the gate (_pass).
    QEventLoop loop;
    BackgroundWork background(work, control);
    connect(&background, &BackgroundWork::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(PROGRESS_POLL_MS);
    connect(&poll, &QTimer::timeout, this, [this, &control] { _work_progress->show_progress(control.progress()); });
    QTimer reveal;
    reveal.setSingleShot(true);
    connect(&reveal, &QTimer::timeout, this, [this, &control, &poll] {
        _work_progress->restart();
        if (control.cancelled()) _work_progress->show_cancelling();
        _work_progress->show_progress(control.progress());
        _work_progress->show();
        poll.start();
    });
    reveal.start(SHOW_PROGRESS_AFTER_MS);
    background.start();
    loop.exec();
    // A command that cancelled an open's decode runs once this has unwound;
    // the user cancelled nothing.
    const bool gave_way = _gate->replacement_waiting();

    poll.stop();
    reveal.stop();
    _work_progress->hide();
    _running_work = nullptr;
    _running_what.clear();
    _update_escape_key();
    // Work that completed is kept even when Cancel came too late to stop
    // it: a save may already have replaced its file. Work that changes
    // nothing outside the program ends with stop_if_cancelled() instead.
    const std::exception_ptr failure = background.failure();
    // A command that succeeded says so itself, over the work's message.
    busy.end(failure != nullptr);
    Q_EMIT busy_changed(false);
    // The result is for the document the work began on; the gate lets no
    // command change it meanwhile, and should one have, nothing is applied.
    if (!failure && document.generation() != generation) {
        status_bar->showMessage(tr("%1: not applied, the image changed meanwhile").arg(without_ellipsis(what)),
                                CANCELLED_MESSAGE_MS);
        return false;
    }
    if (!failure) return true;
    if (control.cancelled()) {
        if (!gave_way) status_bar->showMessage(QStringLiteral("Cancelled"), CANCELLED_MESSAGE_MS);
        return false;
    }
    std::rethrow_exception(failure);
}
