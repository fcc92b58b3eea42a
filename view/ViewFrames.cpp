// View ▸ Play Animation, Next Frame and Previous Frame, and the frame
// label: looking through the frames of an animation or the pages of a
// file. A way of looking, like the zoom: the image, its history and its
// unsaved mark never change.

#include "app/Quorvane.h"
#include "view/FramePlayback.h"
#include "view/ImageView.h"
#include "view/ViewFit.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>

void Quorvane::_create_frame_menu(QMenu* view) {
    _playback = new FramePlayback(this);
    // Its clock is one of the program's own: the next frame waits while a
    // command runs or waits.
    _playback->set_hold([this] { return !_gate->is_idle(); });
    connect(_playback, &FramePlayback::frameShown, this, [this](int index) { _show_frame(index); });
    connect(_playback, &FramePlayback::playingChanged, this, [this](bool playing) {
        const QSignalBlocker quiet(play_animation_action);
        play_animation_action->setChecked(playing);
    });

    view->addSeparator();
    play_animation_action = new QAction(QStringLiteral("&Play Animation"), this);
    play_animation_action->setShortcut(QKeySequence(Qt::Key_Space));
    play_animation_action->setCheckable(true);
    connect(play_animation_action, &QAction::toggled, this, [this](bool checked) { play_animation(checked); });
    view->addAction(play_animation_action);
    auto* next = new QAction(QStringLiteral("Next F&rame"), this);
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    connect(next, &QAction::triggered, this, [this] { next_frame(); });
    view->addAction(next);
    auto* previous = new QAction(QStringLiteral("Previous Fra&me"), this);
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    connect(previous, &QAction::triggered, this, [this] { previous_frame(); });
    view->addAction(previous);
}

void Quorvane::_create_frame_label() {
    frame_label = new QLabel(status_bar);
    // Left of the zoom label, the first permanent widget.
    status_bar->insertPermanentWidget(0, frame_label);
}

void Quorvane::play_animation(bool playing) {
    // A save writes the frame shown, an edit keeps it: frames hold still
    // while either runs.
    const auto passage = _pass(CommandGate::Kind::work, [this, playing] { play_animation(playing); });
    if (passage) _playback->set_playing(playing);
    // Nothing to play keeps the action unchecked.
    const QSignalBlocker quiet(play_animation_action);
    play_animation_action->setChecked(_playback->is_playing());
}

void Quorvane::next_frame() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { next_frame(); });
    if (passage) _playback->step(1);
}

void Quorvane::previous_frame() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { previous_frame(); });
    if (passage) _playback->step(-1);
}

int Quorvane::shown_frame() const { return _playback->shown_frame(); }

bool Quorvane::is_animation_playing() const { return _playback->is_playing(); }

int Quorvane::animation_duration_ms() const { return _playback->loop_duration_ms(); }

void Quorvane::_follow_current_frames() {
    if (!document.current_image) {
        _playback->clear();
    } else if (!_playback->holds(*document.current_image)) {
        // An edit, Undo or Redo leaves the picture it replaced next to the
        // current one in the history: the view stays on the frame it showed.
        // Anything else (an open, a step, a paste) began a fresh history and
        // shows from the first frame.
        const auto replaced = [this](const QList<Snapshot>& side) {
            return !side.isEmpty() && _playback->holds(side.constLast().image);
        };
        if (replaced(document.undo_stack) || replaced(document.redo_stack)) {
            _playback->carry_on(*document.current_image, document.current_pixmap);
        } else {
            _playback->start(*document.current_image, document.current_pixmap);
        }
    } else {
        _playback->replace_bitmaps(document.current_pixmap);
    }
    _update_frame_label();
}

RasterImage Quorvane::_shown_image() const {
    // The document's own value: its metadata may have changed since the
    // playback started on it.
    if (document.current_image->frame_count() > 1 && _playback->holds(*document.current_image)) {
        return document.current_image->frame(_playback->shown_frame());
    }
    return *document.current_image;
}

QPixmap Quorvane::_shown_bitmap() const {
    if (!document.current_image || !_playback->holds(*document.current_image) || _playback->shown_frame() == 0) return document.current_pixmap;
    const QPixmap bitmap = _playback->bitmap(_playback->shown_frame());
    return bitmap.isNull() ? document.current_pixmap : bitmap;
}

void Quorvane::_show_frame(int index) {
    const QPixmap bitmap = _playback->bitmap(index);
    if (bitmap.isNull()) return;
    if (!image_label->replace_picture(bitmap)) {
        // A page of another size: shown as the view showed the one before,
        // fitted or at its zoom.
        if (image_label->is_fitted()) {
            const bool icon = document.current_file_path && is_icon_file(*document.current_file_path);
            image_label->show_fitted(bitmap, view_fit_size(bitmap.size(), scroll_area->size(), icon));
        } else {
            const double zoom = image_label->zoom();
            image_label->show_fitted(bitmap, bitmap.size());
            image_label->show_zoomed(zoom);
        }
        _settle_view();
    }
    _update_frame_label();
    _update_summary_of_shown_frame();
}

void Quorvane::_update_frame_label() {
    const int count = _playback->frame_count();
    if (count < 2) {
        frame_label->clear();
        return;
    }
    const QString kind = _playback->is_animation() ? QStringLiteral("Frame") : QStringLiteral("Page");
    frame_label->setText(QStringLiteral("%1 %2 of %3").arg(kind).arg(_playback->shown_frame() + 1).arg(count));
}
