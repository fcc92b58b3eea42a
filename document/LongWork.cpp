// Long work off the window's thread: its progress and Cancel on the status
// line, Escape cancelling, and the refusal of commands meanwhile.

#include "app/Quorvane.h"
#include "document/BackgroundWork.h"
#include "document/BusyIndicator.h"
#include "document/NeighbourPreloads.h"
#include "document/WorkProgress.h"

#include <QEventLoop>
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

void Quorvane::cancel_work() {
    if (!_running_work) return;
    _running_work->cancel();
    _work_progress->show_cancelling();
}

bool Quorvane::_refuse_while_busy(const std::function<void()>& opens) {
    // A first view's full decode: the command waits for the picture it
    // needs, or replaces the document and gives the decode up.
    if (!is_busy()) return !opens && !_await_full_picture();
    if (opens && _opening_path) {
        _open_again_after_decode(opens);
        return true;
    }
    status_bar->showMessage(QStringLiteral("Busy: %1").arg(without_ellipsis(_running_what)), BUSY_MESSAGE_MS);
    return true;
}

void Quorvane::_update_escape_key() { _escape->setEnabled(is_busy() || isFullScreen()); }

void Quorvane::_open_again_after_decode(const std::function<void()>& again) {
    cancel_work();
    // The latest command wins: a key held down steps on from file to file.
    _after_opening = [this, again] {
        _replacement_agreed = true;
        again();
        _replacement_agreed = false;
    };
}

bool Quorvane::_run_long_work(const QString& what, const std::function<void()>& work) {
    // The command has the machine: a preload still decoding is given up.
    neighbour_preloads->abandon_running();
    WorkControl control;
    BusyIndicator busy(status_bar, what);
    _running_work = &control;
    _running_what = what;
    _update_escape_key();
    Q_EMIT busy_changed(true);

    // The window's own events go on while the work runs: it repaints, the
    // view zooms and scrolls, and commands are refused (_refuse_while_busy).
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
    const bool gave_way = bool(_after_opening);
    if (gave_way) QTimer::singleShot(0, this, std::exchange(_after_opening, {}));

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
    if (!failure) return true;
    if (control.cancelled()) {
        if (!gave_way) status_bar->showMessage(QStringLiteral("Cancelled"), CANCELLED_MESSAGE_MS);
        return false;
    }
    std::rethrow_exception(failure);
}
