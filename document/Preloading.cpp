// Preloading the neighbours of the shown file: once a picture is shown and
// no key has come for a moment, the next file in the direction of the last
// step is decoded in the background, then the one on the other side, so a
// step to either shows it at once (_open_file takes it). The user at work
// (keys, mouse buttons, the wheel) puts it off.

#include "app/Quorvane.h"
#include "document/FolderImages.h"
#include "document/NeighbourPreloads.h"
#include "imaging/DisplayColour.h"
#include "imaging/MemoryBudget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

namespace {

// Keys held down step on without preloading what they pass.
constexpr int IDLE_BEFORE_PRELOAD_MS = 150;

bool is_user_input(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Every key, click or turn of the wheel the application gets puts the
// preloading off again: a drag through a zoomed view, or the wheel
// scrolling it, wants the machine as much as a held key.
class InputWatch : public QObject {
public:
    InputWatch(QTimer* timer, QObject* parent) : QObject(parent), timer_(timer) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (is_user_input(event->type()) && timer_->isActive()) timer_->start();
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer* timer_;
};

}  // namespace

void Quorvane::_create_preloading() {
    neighbour_preloads = new NeighbourPreloads(this);
    _preload_timer = new QTimer(this);
    _preload_timer->setSingleShot(true);
    _preload_timer->setInterval(IDLE_BEFORE_PRELOAD_MS);
    connect(_preload_timer, &QTimer::timeout, this, [this] { _preload_neighbours(); });
    QCoreApplication::instance()->installEventFilter(new InputWatch(_preload_timer, this));
}

void Quorvane::_preload_neighbours() {
    if (!document.current_image || !document.current_file_path) return;
    // A command at work or waiting has the machine first; its end is not an
    // open, so look again.
    if (!_gate->is_idle() || is_busy()) {
        _preload_timer->start();
        return;
    }
    const QStringList folder = folder_images(QFileInfo(*document.current_file_path).absolutePath());
    QStringList neighbours;
    for (const bool forward : {_last_step_forward, !_last_step_forward}) {
        const QStringList beyond = images_beyond(folder, *document.current_file_path, forward);
        if (!beyond.isEmpty()) neighbours.append(beyond.first());
    }
    // A preload must not take the room an edit of the shown picture needs.
    const std::int64_t edit_room = document.current_image->all_frames_bytes() +
                                   display_bitmap_bytes(document.current_image->width(), document.current_image->height());
    neighbour_preloads->preload(neighbours, display_colour(), edit_room);
}
