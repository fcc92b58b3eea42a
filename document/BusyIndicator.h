#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <optional>

class QStatusBar;

// Shows that a long command is at work: the wait cursor as the
// application's override cursor, and `message` on the status line with no
// timeout. The window repaints once as this starts, before the work, so a
// dialog that just closed disappears and the message and cursor show.
//
// end(), or leaving the scope (a failure unwinding included), takes the
// cursor down exactly once. If the status line still shows `message`, the
// text it showed before comes back, a timed message for the time it had
// left (and not at all once that has run out); a command that succeeded
// replaces it with its own result anyway.
class BusyIndicator {
public:
    BusyIndicator(QStatusBar* status_bar, const QString& message);
    ~BusyIndicator();
    BusyIndicator(const BusyIndicator&) = delete;
    BusyIndicator& operator=(const BusyIndicator&) = delete;

    // Ends the busy state now, for example before an error box. Without
    // `restore_message` the message stays, for a command that succeeded
    // and puts its own result there next.
    void end(bool restore_message = true);

private:
    QStatusBar* status_bar_;
    QString message_;
    QString previous_message_;
    std::optional<QDeadlineTimer> previous_deadline_;
    bool active_ = true;
};
