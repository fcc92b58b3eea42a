// The frames of a file: every frame of an animation or a multi-page file
// in the document, played by their delays or turned as pages in the view,
// through the real window. Playback is looking only: the image, the
// history and the unsaved mark never change with it.

#include "app/Quorvane.h"
#include "document/BusyIndicator.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/VipsRuntime.h"
#include "info/ImageInfoDialog.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/FramePlayback.h"
#include "view/ImageView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>
#include <vips/vips8>

namespace {

const QList<QRgb> COLOURS = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

// Frames of one solid colour each, stacked as libvips writes animations.
vips::VImage solid_frames(int width, int height, const QList<QRgb>& colours) {
    // Each frame is a black image plus the colour as one constant per band, cast to 8 bits. The
    // frames are then joined one above another (across = 1). For example, four frames of side 40
    // make a strip 40 wide and 160 high.
    std::vector<vips::VImage> frames;
    for (const QRgb colour : colours) {
        frames.push_back((vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) +
                          std::vector<double>{double(qRed(colour)), double(qGreen(colour)), double(qBlue(colour))})
                             .cast(VIPS_FORMAT_UCHAR));
    }
    vips::VImage tall = vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1))
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // page-height marks where each frame ends in the strip, so libvips writes the strip as
    // separate frames rather than one tall picture.
    tall.set("page-height", height);
    return tall;
}

// An animation of `colours` frames, `delays` ms each, playing `loop` times
// (0 forever), in the format of `path`'s extension.
void write_animation(const QString& path, const QList<QRgb>& colours, const std::vector<int>& delays, int loop,
                     int side = 40) {
    // Frames are square, side × side pixels. The default of 40 is used by every file this test
    // writes.
    vips::VImage tall = solid_frames(side, side, colours);
    tall.set("delay", delays);
    tall.set("loop", loop);
    // The "[lossless]" suffix is a libvips save option carried in the file name. It keeps the WebP
    // frames at the exact colours that shown_colour is compared against. GIF files get no suffix.
    const QByteArray name = QFile::encodeName(path) + (path.endsWith(QLatin1String(".webp")) ? "[lossless]" : "");
    tall.write_to_file(name.constData());
}

// A TIFF of one page a size, each of one grey level: 40 times its number.
void write_pages(const QString& path, const QList<QSize>& sizes) {
    // libtiff writes each page as a directory of its own, so the pages can differ in size.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    QVERIFY(tiff);
    for (int page = 0; page < sizes.size(); ++page) {
        const QSize size = sizes[page];
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height());
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, int(sizes.size()));
        // One row of width × 3 bytes, every byte 40 × page. Page 0 is black and page 4 is grey
        // 160. The same row buffer is reused for every scanline of the page.
        std::vector<unsigned char> row(size_t(size.width()) * 3, static_cast<unsigned char>(40 * page));
        // With PLANARCONFIG_CONTIG, every scanline is written with sample 0, at row index y.
        for (int y = 0; y < size.height(); ++y) TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        // This closes the current page, so the next loop pass starts a new directory.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

// The colour the view shows at its centre.
QRgb shown_colour(Quorvane& window) {
    // This grabs the painted widget rather than the document's pixels, so the check follows the
    // current frame and zoom. The alpha byte is forced to opaque so the value compares equal to a
    // qRgb colour.
    const QImage grab = window.image_label->grab().toImage();
    return grab.pixel(grab.width() / 2, grab.height() / 2) | 0xff000000;
}

// The action is matched by its text after shown_text, and nullptr is returned when nothing
// matches. Callers trigger the result directly, so the text must name an existing action.
QAction* action_named(Quorvane& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (shown_text(action->text()) == text) return action;
    }
    return nullptr;
}

// This records each non-empty status message in order; empty texts, which come from clearing the
// bar, are skipped. The list is shared with the lambda, so it keeps filling after this returns.
// The connection ends when the status bar is destroyed.
std::shared_ptr<QStringList> log_status_messages(Quorvane& window) {
    auto messages = std::make_shared<QStringList>();
    QObject::connect(window.status_bar, &QStatusBar::messageChanged, window.status_bar, [messages](const QString& text) {
        if (!text.isEmpty()) *messages << text;
    });
    return messages;
}

// Keys reach the window's shortcuts only while it is the active one.
void show_active(Quorvane& window) {
    window.show();
    window.activateWindow();
    // The test fails here if the window never becomes active, instead of sending keys that no
    // shortcut would receive.
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// A key pressed on the view, as the user presses it.
void press(Quorvane& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The window has the keyboard back once the file dialog is gone.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The key goes to whichever widget has focus, so it travels the same shortcut path as a real
    // key press.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Five sizes, all different, so picture_size tells which page is shown. Page 4, at 10 × 10, is the
// one the information dialog check expects.
const QList<QSize> PAGE_SIZES = {{40, 30}, {60, 20}, {25, 50}, {80, 80}, {10, 10}};

}  // namespace

class FramesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Every file lives in a temporary directory that is removed along with the test object.
    QString path(const QString& name) const { return dir_.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ensure_vips_started();
        // The slow files hold four frames of 60 ms each and loop forever (0), 240 ms in all.
        write_animation(path("slow.gif"), COLOURS, {60, 60, 60, 60}, 0);
        write_animation(path("slow.webp"), COLOURS, {60, 60, 60, 60}, 0);
        // The once files hold three frames of 30 ms and play a single time, so playback ends on
        // frame index 2.
        write_animation(path("once.gif"), COLOURS.mid(0, 3), {30, 30, 30}, 1);
        write_animation(path("once.webp"), COLOURS.mid(0, 3), {30, 30, 30}, 1);
        // Frames of 10 ms show for 100, as in web browsers.
        write_animation(path("delays.gif"), COLOURS, {50, 100, 10, 200}, 2);
        write_pages(path("pages.tif"), PAGE_SIZES);
        // A still picture, the kind every case before animations knew.
        vips::VImage still = solid_frames(30, 20, {COLOURS[1]});
        // Without page-height, the one-frame image is written as a plain picture.
        still.remove("page-height");
        still.write_to_file(QFile::encodeName(path("still.png")).constData());
    }

    // Any dialog answer that a test set up but never used is dropped here, so it cannot answer a
    // dialog in a later test.
    void cleanup() { modal::cancel_pending(); }

    void the_document_holds_every_frame_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<int>("loop");
        // The GIF's 10 ms delay is expected back unchanged from the decoder; it only grows to 100
        // ms when shown.
        QTest::newRow("GIF") << "delays.gif" << 4 << QList<int>{50, 100, 10, 200} << 2;
        QTest::newRow("WebP") << "slow.webp" << 4 << QList<int>{60, 60, 60, 60} << 0;
        // Pages and still pictures carry no delays, which is what makes is_animation false for
        // them; both expect a loop count of 0.
        QTest::newRow("TIFF pages") << "pages.tif" << 5 << QList<int>{} << 0;
        QTest::newRow("PNG") << "still.png" << 1 << QList<int>{} << 0;
    }

    void the_document_holds_every_frame() {
        QFETCH(QString, name);
        QFETCH(int, frames);
        QFETCH(QList<int>, delays);
        QFETCH(int, loop);
        // This decodes outside the window, so the frame list is checked without playback involved.
        const RasterImage image = decode_image(path(name));
        QCOMPARE(image.frame_count(), frames);
        QCOMPARE(image.frame_delays_ms(), delays);
        QCOMPARE(image.loop_count(), loop);
        QCOMPARE(image.is_animation(), !delays.isEmpty());
        QVERIFY(!image.metadata().contains(FILE_FRAMES));
        std::int64_t bytes = 0;
        // Each frame must be a single-frame value in the same pixel format. Their pixel bytes
        // summed here must match all_frames_bytes.
        for (int index = 0; index < frames; ++index) {
            const RasterImage frame = image.frame(index);
            QCOMPARE(frame.frame_count(), 1);
            QCOMPARE(frame.format(), image.format());
            bytes += frame.pixel_bytes();
            // Only the TIFF's pages differ in size; the frames of an animation all share one size.
            if (name == QLatin1String("pages.tif")) QCOMPARE(QSize(frame.width(), frame.height()), PAGE_SIZES[index]);
        }
        QCOMPARE(image.all_frames_bytes(), bytes);
        // The first frame is what the value itself reports.
        QVERIFY(image.frame(0).shares_pixels_with(image));
    }

    // More frames than a picture holds: the first shows, as a picture of
    // one, and the status line says why.
    void more_frames_than_held_leave_the_first() {
        // A strip one pixel wide and MAX_HELD_FRAMES + 1 rows high, saved with page-height 1, is a
        // TIFF of that many one-pixel pages: one more than the window holds.
        vips::VImage tall = (vips::VImage::black(1, MAX_HELD_FRAMES + 1, vips::VImage::option()->set("bands", 3)) + 40)
                                .cast(VIPS_FORMAT_UCHAR)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        tall.set("page-height", 1);
        tall.write_to_file(QFile::encodeName(path("many.tif")).constData());
        Quorvane window;
        const auto messages = log_status_messages(window);
        open_in(window, path("many.tif"));
        // Only the first page is held, but current_file_frames keeps the count the file itself
        // has.
        QCOMPARE(window.document.current_image->frame_count(), 1);
        QCOMPARE(window.document.current_file_frames, MAX_HELD_FRAMES + 1);
        QVERIFY2(messages->contains(QStringLiteral("many.tif: too large to hold all 10001 frames; showing the first")),
                 qPrintable(messages->join(QLatin1Char('\n'))));
        // What is held is a picture of one frame, so there is no frame label and no playback.
        QCOMPARE(window.frame_label->text(), QString());
        QVERIFY(!window.is_animation_playing());
    }

    void an_animation_plays_by_its_delays_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("GIF") << "slow.gif";
        QTest::newRow("WebP") << "slow.webp";
    }

    void an_animation_plays_by_its_delays() {
        QFETCH(QString, name);
        Quorvane window;
        show_active(window);
        const auto messages = log_status_messages(window);
        open_in(window, path(name));
        QCOMPARE(window.document.current_image->frame_count(), 4);
        QVERIFY(window.is_animation_playing());
        QVERIFY(window.play_animation_action->isChecked());
        // Four frames × 60 ms = 240.
        QCOMPARE(window.animation_duration_ms(), 240);
        // Each frame in its turn, and the first again after the last.
        QList<int> seen = {window.shown_frame()};
        QCOMPARE(shown_colour(window), COLOURS[0]);
        // Six frames seen cover a full lap, the wrap from frame 3 to 0, and the step on to 1. Each
        // wait of 500 ms is well over one 60 ms delay.
        while (seen.size() < 6) {
            QTRY_VERIFY_WITH_TIMEOUT(window.shown_frame() != seen.last(), 500);
            seen << window.shown_frame();
            QCOMPARE(shown_colour(window), COLOURS[window.shown_frame()]);
            QCOMPARE(window.frame_label->text(), QStringLiteral("Frame %1 of 4").arg(window.shown_frame() + 1));
        }
        QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 0, 1}));
        // Space pauses: the frame stays.
        press(window, Qt::Key_Space);
        QVERIFY(!window.is_animation_playing());
        QVERIFY(!window.play_animation_action->isChecked());
        const int paused = window.shown_frame();
        // 200 ms is over three frame delays, so an unchanged frame shows the pause held.
        QTest::qWait(200);
        QCOMPARE(window.shown_frame(), paused);
        QCOMPARE(shown_colour(window), COLOURS[paused]);
        // And resumes.
        press(window, Qt::Key_Space);
        QVERIFY(window.is_animation_playing());
        QTRY_VERIFY_WITH_TIMEOUT(window.shown_frame() != paused, 500);
        // At any zoom: enlarged into squares, and below 100 %.
        for (const int steps : {4, -6}) {
            for (int step = 0; step < std::abs(steps); ++step) steps > 0 ? window.zoom_in() : window.zoom_out();
            const int before = window.shown_frame();
            QTRY_VERIFY_WITH_TIMEOUT(window.shown_frame() != before, 500);
            QCOMPARE(shown_colour(window), COLOURS[window.shown_frame()]);
        }
        // Holding every frame is no news: the summary stays.
        for (const QString& message : *messages) QVERIFY2(!message.contains(QLatin1String("frames")), qPrintable(message));
    }

    void an_animation_plays_as_often_as_its_file_says_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("GIF") << "once.gif";
        QTest::newRow("WebP") << "once.webp";
    }

    void an_animation_plays_as_often_as_its_file_says() {
        QFETCH(QString, name);
        Quorvane window;
        window.show();
        open_in(window, path(name));
        QCOMPARE(window.document.current_image->loop_count(), 1);
        // With three frames of 30 ms and a loop count of 1, playback must stop within a second, on
        // the last frame, with Play unchecked.
        QTRY_VERIFY_WITH_TIMEOUT(!window.is_animation_playing(), 1000);
        QCOMPARE(window.shown_frame(), 2);
        QVERIFY(!window.play_animation_action->isChecked());
        // Played out, Play starts it from the first frame again.
        window.play_animation_action->trigger();
        QVERIFY(window.is_animation_playing());
        // Play after the animation has played out restarts it at frame 0 rather than staying on
        // the last frame.
        QCOMPARE(window.shown_frame(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.is_animation_playing(), 1000);
    }

    void delays_under_20_ms_show_for_100() {
        // Delays below 20 ms, zero included, show for 100 ms. A delay of exactly 20 is kept as it
        // is.
        QCOMPARE(FramePlayback::shown_delay_ms(0), 100);
        QCOMPARE(FramePlayback::shown_delay_ms(19), 100);
        QCOMPARE(FramePlayback::shown_delay_ms(20), 20);
        Quorvane window;
        open_in(window, path("delays.gif"));
        // The 10 ms frame counts as 100 ms, so the total is 450 rather than 360.
        QCOMPARE(window.animation_duration_ms(), 50 + 100 + 100 + 200);
    }

    void frame_steps_pause_and_wrap() {
        Quorvane window;
        show_active(window);
        open_in(window, path("slow.gif"));
        // The first Ctrl+PageUp pauses playback wherever it was, so the steps that follow count
        // back from that frame.
        press(window, Qt::Key_PageUp, Qt::ControlModifier);
        QVERIFY(!window.is_animation_playing());
        QVERIFY(!window.play_animation_action->isChecked());
        const int from = window.shown_frame();
        QCOMPARE(window.frame_label->text(), QStringLiteral("Frame %1 of 4").arg(from + 1));
        // Back past the first frame comes the last, on past the last the first.
        for (int step = 1; step <= 5; ++step) {
            press(window, Qt::Key_PageUp, Qt::ControlModifier);
            // Adding 4 before the second modulo keeps the index in 0..3 when from - step is
            // negative. For example, from 1 and step 3: (-2 % 4 + 4) % 4 = 2.
            QCOMPARE(window.shown_frame(), ((from - step) % 4 + 4) % 4);
        }
        // 150 ms is over two frame delays, which shows that stepping left playback paused.
        QTest::qWait(150);
        QCOMPARE(window.shown_frame(), ((from - 5) % 4 + 4) % 4);
        press(window, Qt::Key_PageDown, Qt::ControlModifier);
        // One step forward after five back lands on from - 4, which is the same frame as from.
        QCOMPARE(window.shown_frame(), ((from - 4) % 4 + 4) % 4);
        action_named(window, QStringLiteral("Previous Frame"))->trigger();
        action_named(window, QStringLiteral("Previous Frame"))->trigger();
        QCOMPARE(shown_colour(window), COLOURS[window.shown_frame()]);
        QCOMPARE(window.frame_label->text(), QStringLiteral("Frame %1 of 4").arg(window.shown_frame() + 1));
        // Copy takes the frame the view shows.
        window.copy_image();
        // The frames are solid, so any pixel of the copied image, here 5,5, carries the colour of
        // the frame shown.
        QCOMPARE(QGuiApplication::clipboard()->image().pixel(5, 5), COLOURS[window.shown_frame()]);
    }

    void pages_turn_and_never_play() {
        Quorvane window;
        window.show();
        open_in(window, path("pages.tif"));
        QCOMPARE(window.document.current_image->frame_count(), 5);
        QVERIFY(!window.is_animation_playing());
        // Pages have no delays: the duration is 0, the page stays at 0 after 150 ms, and Play
        // neither checks nor starts.
        QCOMPARE(window.animation_duration_ms(), 0);
        QCOMPARE(window.frame_label->text(), QStringLiteral("Page 1 of 5"));
        QTest::qWait(150);
        QCOMPARE(window.shown_frame(), 0);
        window.play_animation_action->trigger();
        QVERIFY(!window.play_animation_action->isChecked());
        QVERIFY(!window.is_animation_playing());

        // Five steps from page 0 visit pages 1 to 4 and then wrap to 0, hence page % 5.
        for (int page = 1; page <= 5; ++page) {
            window.next_frame();
            const int shown = page % 5;
            QCOMPARE(window.shown_frame(), shown);
            QCOMPARE(window.frame_label->text(), QStringLiteral("Page %1 of 5").arg(shown + 1));
            // Each page at its own size, described by the summary.
            QCOMPARE(window.image_label->picture_size(), PAGE_SIZES[shown]);
            // The page is grey 40 × shown in all three bands, so qGray gives that same level back.
            QCOMPARE(qGray(shown_colour(window)), 40 * shown);
            const QString size = QStringLiteral(" | %1x%2 | ").arg(PAGE_SIZES[shown].width()).arg(PAGE_SIZES[shown].height());
            QVERIFY2(window.status_bar->currentMessage().contains(size), qPrintable(window.status_bar->currentMessage()));
        }
        // Previous from page 0 wraps to page 4, the 10 × 10 page that the information dialog is
        // then expected to describe.
        window.previous_frame();
        QCOMPARE(window.shown_frame(), 4);
        // The information describes the page shown; the file's pages are counted.
        QStringList texts;
        // The callback runs while the dialog is open. It collects every label's text, then rejects
        // the dialog so show_image_info returns.
        modal::on_next_of<ImageInfoDialog>([&texts](ImageInfoDialog* dialog) {
            for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
            dialog->reject();
        });
        window.show_image_info();
        QVERIFY2(texts.contains(QStringLiteral("10 × 10 pixels")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral("Frames:")));
        QVERIFY(texts.contains(QStringLiteral("5")));
    }

    void playback_pauses_while_a_dialog_is_open() {
        Quorvane window;
        window.show();
        open_in(window, path("slow.gif"));
        int frame_at_open = -1;
        int frame_at_close = -1;
        // This runs with the dialog open. 250 ms spans over four 60 ms delays, so an unchanged
        // frame shows that playback was held.
        modal::on_next_of<ImageInfoDialog>([&](ImageInfoDialog* dialog) {
            frame_at_open = window.shown_frame();
            QTest::qWait(250);
            frame_at_close = window.shown_frame();
            dialog->reject();
        });
        window.show_image_info();
        QVERIFY(frame_at_open >= 0);
        QCOMPARE(frame_at_close, frame_at_open);
        // After the dialog closes, the animation is still marked as playing and goes on advancing.
        QVERIFY(window.is_animation_playing());
        QTRY_VERIFY_WITH_TIMEOUT(window.shown_frame() != frame_at_close, 500);
    }

    // A command at work shows the wait cursor; the animation waits for it.
    void playback_pauses_while_a_command_works() {
        Quorvane window;
        window.show();
        open_in(window, path("slow.gif"));
        int frame = -1;
        {
            // While this indicator exists frames do not advance. It is destroyed at the end of the
            // block, and playback then resumes.
            const BusyIndicator busy(window.status_bar, QStringLiteral("Working..."));
            frame = window.shown_frame();
            QTest::qWait(250);
            QCOMPARE(window.shown_frame(), frame);
        }
        QVERIFY(window.is_animation_playing());
        QTRY_VERIFY_WITH_TIMEOUT(window.shown_frame() != frame, 500);
    }

    void playback_never_touches_the_history() {
        Quorvane window;
        window.show();
        open_in(window, path("slow.gif"));
        const RasterImage opened = *window.document.current_image;
        // The test waits for frame 2, then next_frame pauses on frame 3 and Play resumes. This is
        // why the label reads Frame 4 of 4 below.
        QTRY_VERIFY_WITH_TIMEOUT(window.shown_frame() == 2, 500);
        window.next_frame();
        window.play_animation_action->trigger();
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(window.document.redo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY(!window.isWindowModified());
        // shares_pixels_with confirms that the document still holds the very pixels it opened, not
        // an equal copy.
        QVERIFY(window.document.current_image->shares_pixels_with(opened));
        // An edit works on every frame, which go on playing from the one
        // shown; Undo brings the frames as they were back, playing.
        const QString shown = window.frame_label->text();
        QCOMPARE(shown, QStringLiteral("Frame 4 of 4"));
        window.rotate_image(90);
        QCOMPARE(window.document.current_image->frame_count(), 4);
        QCOMPARE(window.frame_label->text(), shown);
        QVERIFY(window.is_animation_playing());
        QCOMPARE(window.document.undo_stack.size(), 1);
        // The single history step holds all four frames, so Undo can restore the whole animation.
        QCOMPARE(window.document.undo_stack.first().image.frame_count(), 4);
        window.undo();
        QCOMPARE(window.document.current_image->frame_count(), 4);
        QVERIFY(window.document.current_image->shares_pixels_with(opened));
        QVERIFY(window.is_animation_playing());
        QCOMPARE(window.frame_label->text(), shown);
        QVERIFY(!window.document.has_unsaved_changes);
    }

    void a_picture_of_one_frame_has_no_frames_to_show() {
        Quorvane window;
        show_active(window);
        open_in(window, path("slow.gif"));
        // Opening a still after an animation must clear that animation's label and stop its
        // playback.
        open_in(window, path("still.png"));
        QCOMPARE(window.frame_label->text(), QString());
        QVERIFY(!window.is_animation_playing());
        QVERIFY(!window.play_animation_action->isChecked());
        const QRgb colour = shown_colour(window);
        QCOMPARE(colour, COLOURS[1]);
        // Play, Next, Previous and Ctrl+PageDown all leave a one-frame picture on frame 0 with its
        // colour unchanged and nothing in the history.
        window.play_animation_action->trigger();
        QVERIFY(!window.play_animation_action->isChecked());
        window.next_frame();
        window.previous_frame();
        press(window, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(window.shown_frame(), 0);
        QCOMPARE(shown_colour(window), colour);
        QCOMPARE(window.animation_duration_ms(), 0);
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        // Closing the image leaves the frame label empty as well.
        window.close_image();
        QCOMPARE(window.frame_label->text(), QString());
    }
};

// QTEST_MAIN builds the application object and runs each private slot of FramesTest, with its data
// rows where it has them.
QTEST_MAIN(FramesTest)
#include "test_frames.moc"
