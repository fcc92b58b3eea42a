/*
 * Keeps the shown frame and its timing for one RasterImage. start or carry_on take the image and
 * its first bitmap, _schedule arms a single-shot timer with the shown frame's delay, and _tick
 * moves shown_ on, counts loops and arms the timer again. Display bitmaps are made on demand by
 * bitmap() into bitmaps_, one slot per frame, with slot 0 the caller's. Each change of playing_
 * goes through _set_playing, so playingChanged is emitted only when the state really flips.
 */
#include "view/FramePlayback.h"

#include "imaging/AvailableMemory.h"
#include "imaging/MemoryBudget.h"
#include "view/DisplayPixmap.h"

#include <QApplication>
#include <iostream>

FramePlayback::FramePlayback(QObject* parent) : QObject(parent) {
    // Single shot so that each frame can wait its own delay: _schedule starts the timer afresh for
    // every frame.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePlayback::_tick);
}

int FramePlayback::shown_delay_ms(int file_delay_ms) {
    // A delay of 10 or 0 shows for 100 ms; 20 and above are kept as they are.
    return file_delay_ms < SHORTEST_DELAY_MS ? DEFAULT_DELAY_MS : file_delay_ms;
}

void FramePlayback::start(const RasterImage& image, const QPixmap& first_bitmap) {
    timer_.stop();
    image_ = image;
    bitmaps_ = QList<QPixmap>(image.frame_count());
    // Slot 0 is written directly, so the image needs at least one frame; the other slots stay null
    // until bitmap() makes them.
    bitmaps_[0] = first_bitmap;
    shown_ = 0;
    loops_played_ = 0;
    ended_ = false;
    _set_playing(image.is_animation());
    _schedule();
}

void FramePlayback::carry_on(const RasterImage& image, const QPixmap& first_bitmap) {
    // Otherwise shown_, loops_played_, ended_ and playing_ are kept, so playback goes on from
    // where it was.
    if (!image_ || shown_ >= image.frame_count() || image_->is_animation() != image.is_animation()) {
        start(image, first_bitmap);
        return;
    }
    timer_.stop();
    image_ = image;
    // Every frame changed: each bitmap is made again as it shows.
    bitmaps_ = QList<QPixmap>(image.frame_count());
    bitmaps_[0] = first_bitmap;
    _schedule();
}

void FramePlayback::clear() {
    timer_.stop();
    image_.reset();
    bitmaps_.clear();
    shown_ = 0;
    loops_played_ = 0;
    _set_playing(false);
}

bool FramePlayback::holds(const RasterImage& image) const {
    return image_ && image_->shares_pixels_with(image) && image_->frame_count() == image.frame_count();
}

void FramePlayback::replace_bitmaps(const QPixmap& first_bitmap) {
    // A pixmap with the same cache key is the one already in slot 0, so the kept bitmaps still
    // match and are not dropped.
    if (!image_ || (bitmaps_[0].cacheKey() == first_bitmap.cacheKey())) return;
    bitmaps_ = QList<QPixmap>(image_->frame_count());
    bitmaps_[0] = first_bitmap;
}

int FramePlayback::loop_duration_ms() const {
    if (!is_animation()) return 0;
    int total = 0;
    for (const int delay : image_->frame_delays_ms()) total += shown_delay_ms(delay);
    return total;
}

void FramePlayback::set_playing(bool playing) {
    if (!is_animation()) {
        _set_playing(false);
        return;
    }
    if (playing && !playing_ && ended_) {
        // Played out: from the start again.
        ended_ = false;
        loops_played_ = 0;
        _show(0);
    }
    _set_playing(playing);
    _schedule();
}

void FramePlayback::step(int by) {
    if (frame_count() < 2) return;
    _set_playing(false);
    timer_.stop();
    ended_ = false;
    const int count = frame_count();
    // The second modulo keeps the index non-negative: shown 0, by -1, count 5 gives -1 % 5 = -1,
    // then (-1 + 5) % 5 = 4.
    _show(((shown_ + by) % count + count) % count);
}

QPixmap FramePlayback::bitmap(int index) {
    if (!image_ || index < 0 || index >= bitmaps_.size()) return QPixmap();
    if (!bitmaps_[index].isNull()) return bitmaps_[index];
    QPixmap made;
    try {
        made = make_display_pixmap(image_->frame(index));
    } catch (const std::exception& error) {
        std::cout << "Display update error: " << error.what() << std::endl;
        return QPixmap();
    }
    // Opening counted every frame's bitmap; memory taken since by others
    // leaves the rest to be made each time they show.
    if (display_bitmap_bytes(made.width(), made.height()) <= usable_memory(available_memory_now())) {
        bitmaps_[index] = made;
    }
    return made;
}

void FramePlayback::_tick() {
    if (!playing_) return;
    if (QApplication::activeModalWidget() || QApplication::overrideCursor() || (held_ && held_())) {
        // A dialog or a command has the user's attention: the frame waits.
        _schedule();
        return;
    }
    const int count = frame_count();
    int next = shown_ + 1;
    // Passing the last frame completes a loop; a loop count of 0 or less plays for ever. With a
    // count of 2, the second wrap sets ended_ and playback stays on the last frame.
    if (next == count) {
        ++loops_played_;
        const int loops = image_->loop_count();
        if (loops > 0 && loops_played_ >= loops) {
            ended_ = true;
            _set_playing(false);
            return;
        }
        next = 0;
    }
    _show(next);
    _schedule();
}

void FramePlayback::_show(int index) {
    shown_ = index;
    Q_EMIT frameShown(index);
}

void FramePlayback::_schedule() {
    if (!playing_) {
        timer_.stop();
        return;
    }
    // value() gives 0 for a frame with no delay listed, which shown_delay_ms turns into 100 ms.
    timer_.start(shown_delay_ms(image_->frame_delays_ms().value(shown_)));
}

void FramePlayback::_set_playing(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    Q_EMIT playingChanged(playing);
}
