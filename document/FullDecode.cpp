/*
 * Runs one file's full decode and its display conversion on a worker thread that writes only
 * image_, display_ and failure_. A queued handler then either emits finished() for the owner to
 * read those fields, or, once abandon() has been called, deletes the object without a word.
 */
#include "document/FullDecode.h"

#include "imaging/DisplayAlpha.h"
#include "imaging/ImageDecoder.h"

#include <QThread>

FullDecode::FullDecode(const QString& path, const DisplayColour& colour, QObject* parent)
    : QObject(parent), colour_(colour) {
    thread_ = QThread::create([this, path, colour] {
        const WorkScope scope(control_);
        try {
            image_ = decode_image(path);
            stop_if_cancelled();
            display_ = to_display_with_alpha(*image_, colour);
        } catch (...) {
            // A cancel after decoding leaves no picture, so readers find failure_ alone.
            image_.reset();
            failure_ = std::current_exception();
        }
    });
    // Queued: it arrives after everything the thread wrote.
    connect(thread_, &QThread::finished, this, [this] {
        if (abandoned_) deleteLater();
        else Q_EMIT finished();
    }, Qt::QueuedConnection);
    thread_->start();
}

FullDecode::~FullDecode() {
    control_.cancel();
    thread_->wait();
    delete thread_;
}

void FullDecode::abandon() {
    abandoned_ = true;
    control_.cancel();
    // The handler may already have run before abandoned_ was set, so a finished thread's object
    // must delete itself here.
    if (thread_->isFinished()) deleteLater();
}
