#include "document/BackgroundWork.h"

#include <QThread>

BackgroundWork::BackgroundWork(std::function<void()> work, WorkControl& control, QObject* parent)
    : QObject(parent), work_(std::move(work)), control_(control) {
    thread_ = QThread::create([this] {
        const WorkScope scope(control_);
        try {
            work_();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
    // QThread::finished comes from the work's thread; queued, it arrives
    // after everything the work wrote.
    connect(thread_, &QThread::finished, this, &BackgroundWork::finished, Qt::QueuedConnection);
}

BackgroundWork::~BackgroundWork() {
    thread_->wait();
    delete thread_;
}

void BackgroundWork::start() { thread_->start(); }
