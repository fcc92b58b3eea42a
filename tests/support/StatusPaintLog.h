#pragma once

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QList>
#include <QStatusBar>
#include <QString>
#include <functional>

// Records what a status bar showed each time it was actually painted, with
// the override cursor at that moment and a note on the document's state
// (`note`, for example the file the window held then). A message that was
// set and replaced before any repaint never reaches the user, and never
// shows up here either.
class StatusPaintLog : public QObject {
public:
    struct Paint {
        QString message;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool overridden = false;
        QString note;
    };

    StatusPaintLog(QStatusBar* bar, std::function<QString()> note = {}) : bar_(bar), note_(std::move(note)) {
        bar_->installEventFilter(this);
    }

    QList<Paint> paints;

    // The paints that showed `message` under the wait cursor.
    QList<Paint> busy_paints(const QString& message) const {
        QList<Paint> found;
        for (const Paint& paint : paints) {
            if (paint.message == message && paint.overridden && paint.cursor == Qt::WaitCursor) found << paint;
        }
        return found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && event->type() == QEvent::Paint) {
            const QCursor* cursor = QApplication::overrideCursor();
            paints.append({bar_->currentMessage(), cursor ? cursor->shape() : Qt::ArrowCursor, cursor != nullptr,
                           note_ ? note_() : QString()});
        }
        return false;
    }

private:
    QStatusBar* bar_;
    std::function<QString()> note_;
};
