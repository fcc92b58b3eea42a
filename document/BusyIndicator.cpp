#include "document/BusyIndicator.h"

#include <QApplication>
#include <QCursor>
#include <QStatusBar>

BusyIndicator::BusyIndicator(QStatusBar* status_bar, const QString& message)
    : status_bar_(status_bar), message_(message), previous_message_(status_bar->currentMessage()) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    status_bar_->showMessage(message_);
    // The one repaint before the work. Input stays queued: a click now must
    // not start another command in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyIndicator::~BusyIndicator() { end(); }

void BusyIndicator::end() {
    if (!active_) return;
    active_ = false;
    QApplication::restoreOverrideCursor();
    if (status_bar_->currentMessage() == message_) status_bar_->showMessage(previous_message_);
}
