#pragma once

#include "imaging/RasterImage.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

// Which frame of the document's picture shows, and when the next one is
// due: an animation plays by its delays and loop count, pages turn only when
// asked. Each frame's display bitmap is made once, through
// make_display_pixmap, and kept while memory has room for it. Looking at
// frames never touches the image, its history or its unsaved mark.
//
// Playback waits while a modal dialog is open and while a command shows
// its wait cursor: the frame due then comes once they are gone.
class FramePlayback : public QObject {
    Q_OBJECT

public:
    explicit FramePlayback(QObject* parent = nullptr);

    // Frames under this delay, in ms, are shown for DEFAULT_DELAY_MS, as web
    // browsers do: such files were made for them.
    static constexpr int SHORTEST_DELAY_MS = 20;
    static constexpr int DEFAULT_DELAY_MS = 100;
    static int shown_delay_ms(int file_delay_ms);

    // Starts on `image` at its first frame, whose bitmap `first_bitmap` is
    // (the document's); plays at once when the image is an animation.
    void start(const RasterImage& image, const QPixmap& first_bitmap);
    // `image` takes the place of the picture played, being an edit of it:
    // its frames show from the frame shown, playing or paused as before.
    // When it has no such frame, or one of them is an animation and the
    // other not, it starts as start() does.
    void carry_on(const RasterImage& image, const QPixmap& first_bitmap);
    // No picture: nothing plays, nothing is kept.
    void clear();
    // Whether `image`'s frames are the ones played (the same pixels).
    bool holds(const RasterImage& image) const;
    // The first frame's bitmap was made again (the display path changed):
    // the others are made again as they are shown.
    void replace_bitmaps(const QPixmap& first_bitmap);

    int frame_count() const { return image_ ? image_->frame_count() : 0; }
    bool is_animation() const { return image_ && image_->is_animation(); }
    int shown_frame() const { return shown_; }
    bool is_playing() const { return playing_; }
    // One loop of the animation, each frame for the time it shows; 0 for
    // anything that does not play.
    int loop_duration_ms() const;

    // Plays or pauses; an animation that had ended starts again.
    // Nothing happens for frames that do not play.
    void set_playing(bool playing);
    // One frame on (or back when `by` is negative), wrapping at the ends,
    // and paused.
    void step(int by);
    // While `held` says so, the frame due waits, as it does for a dialog.
    void set_hold(std::function<bool()> held) { held_ = std::move(held); }

    // Frame `index`'s display bitmap, made now when not kept; null when it
    // cannot be made (the reason is written to standard output).
    QPixmap bitmap(int index);

Q_SIGNALS:
    void frameShown(int index);
    void playingChanged(bool playing);

private:
    void _tick();
    void _show(int index);
    void _schedule();
    void _set_playing(bool playing);

    QTimer timer_;
    std::function<bool()> held_;
    std::optional<RasterImage> image_;
    QList<QPixmap> bitmaps_;
    int shown_ = 0;
    int loops_played_ = 0;
    bool playing_ = false;
    // Stopped on its last frame after the loops the file asks for.
    bool ended_ = false;
};
