#pragma once

#include "imaging/WorkControl.h"

#include <QObject>
#include <exception>
#include <functional>

class QThread;

// One piece of a command's work run on a thread of its own, so that the
// window stays alive meanwhile. The work touches no widget and no document
// state: it works on values it was handed and leaves its result where the
// command reads it once finished() has come, through a queued connection,
// on the window's thread. The imaging calls it makes report to `control`
// (WorkScope), which the window reads for progress and sets to cancel.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    BackgroundWork(std::function<void()> work, WorkControl& control, QObject* parent = nullptr);
    // Waits for the thread: the work refers to the command's values.
    ~BackgroundWork() override;

    void start();
    // What the work threw, null when it succeeded. Read after finished().
    std::exception_ptr failure() const { return failure_; }

Q_SIGNALS:
    void finished();

private:
    std::function<void()> work_;
    WorkControl& control_;
    std::exception_ptr failure_;
    QThread* thread_ = nullptr;
};
