#include "document/BusyIndicator.h"

#include <QApplication>
#include <QCursor>
#include <QStatusBar>
#include <QTimer>

namespace {

// How long the timed message on `status_bar` still has to show; absent
// for a message without a timeout. QStatusBar keeps no such count itself,
// but it runs a timer of its own, as its child, exactly while a timed
// message shows.
std::optional<QDeadlineTimer> message_deadline(const QStatusBar& status_bar) {
    for (const QTimer* timer : status_bar.findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (timer->isActive()) return QDeadlineTimer(timer->remainingTime());
    }
    return std::nullopt;
}

}  // namespace

BusyIndicator::BusyIndicator(QStatusBar* status_bar, const QString& message)
    : status_bar_(status_bar),
      message_(message),
      previous_message_(status_bar->currentMessage()),
      previous_deadline_(message_deadline(*status_bar)) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    status_bar_->showMessage(message_);
    // The one repaint before the work. Input stays queued: a click now must
    // not start another command in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyIndicator::~BusyIndicator() { end(); }

void BusyIndicator::end(bool restore_message) {
    if (!active_) return;
    active_ = false;
    QApplication::restoreOverrideCursor();
    if (!restore_message || status_bar_->currentMessage() != message_) return;
    if (!previous_deadline_) {
        status_bar_->showMessage(previous_message_);
        return;
    }
    // A timed message comes back for the time it had left; one whose time
    // ran out during the work is gone, as it would have been.
    const qint64 left = previous_deadline_->remainingTime();
    if (left > 0) status_bar_->showMessage(previous_message_, int(left));
    else status_bar_->clearMessage();
}
