// Edit ▸ Crop...: the real crop dialog over the document's display bitmap.

#include "app/Quorvane.h"
#include "editing/CropDialog.h"
#include "editing/CropWidget.h"
#include "imaging/vips/ImageInspection.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Filled in by the dialog handler while the dialog is open, and read by the test once crop_image()
// has returned.
struct DialogSeen {
    bool seen = false;
    bool maximised = false;
    // All of the dialog lies on the screen's free area.
    bool within_screen = false;
    // The dialog's info label text, taken before any rectangle is set, so it describes the
    // untouched crop.
    QString info;
};

// Answers the next crop dialog: optionally sets the rectangle (in image
// pixels, as a drag would leave it), then clicks OK or Cancel.
std::shared_ptr<DialogSeen> answer_crop_dialog(QDialogButtonBox::StandardButton button,
                                               std::optional<QRect> rect = std::nullopt) {
    // A shared pointer because the lambda keeps its own copy, so the record is still alive when
    // the test reads it after the dialog closes.
    auto seen = std::make_shared<DialogSeen>();
    modal::on_next_of<CropDialog>([seen, button, rect](CropDialog* dialog) {
        seen->seen = true;
        seen->maximised = dialog->isMaximized();
        // Comparing the frame geometry, not the client geometry, makes the title bar and borders
        // count too.
        seen->within_screen = dialog->screen()->availableGeometry().contains(dialog->frameGeometry());
        seen->info = dialog->crop_info->text();
        // Writing crop_rect directly stands in for a finished drag: it emits no cropChanged, so
        // the info label is not updated.
        if (rect) dialog->crop_widget->crop_rect = *rect;
        // Clicking the standard button ends the modal run, so crop_image() continues with the
        // accepted or rejected result.
        dialog->findChild<QDialogButtonBox*>()->button(button)->click();
    });
    return seen;
}

}  // namespace

// Each test builds its own window, so no document state carries over from one test to the next.
class CropCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // 120 x 80 with three bands; the 300 is the resolution that
        // accepting_a_rectangle_crops_to_it expects the cropped image to keep.
        fixtures::write_vips(dir_.filePath("photo.png"), 120, 80, 3, QString(), 300);
        fixtures::write_qimage(dir_.filePath("alpha.png"), fixtures::pattern(40, 30, QImage::Format_ARGB32), "png");
    }

    // QtTest calls this after every test function, so a handler a failed test never used cannot
    // answer a later test's dialog.
    void cleanup() { modal::cancel_pending(); }

    void accepting_untouched_crops_to_the_whole_image() {
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        const auto seen = answer_crop_dialog(QDialogButtonBox::Ok);
        // Blocks in the dialog until the handler registered above clicks a button.
        window.crop_image();
        QVERIFY(seen->seen);
        // At a size to work in, not over the whole screen.
        QVERIFY(!seen->maximised);
        QVERIFY(seen->within_screen);
        QCOMPARE(seen->info, QStringLiteral("Crop Area: 120 x 80 pixels (X: 0, Y: 0) - Original Image Coordinates"));
        QCOMPARE(window.document.current_image->width(), 120);
        QCOMPARE(window.document.current_image->height(), 80);
        // Even a crop to the whole image counts as an edit: it adds one undo entry and marks the
        // document unsaved.
        QCOMPARE(window.document.undo_stack.size(), 1);
        QVERIFY(window.document.has_unsaved_changes);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cropped to 120x80"));
    }

    void accepting_a_rectangle_crops_to_it() {
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        const QImage before = window.document.current_pixmap.toImage().convertToFormat(QImage::Format_RGB888);
        answer_crop_dialog(QDialogButtonBox::Ok, QRect(10, 20, 50, 30));
        window.crop_image();
        QCOMPARE(window.document.current_image->width(), 50);
        QCOMPARE(window.document.current_image->height(), 30);
        QCOMPARE(window.document.current_pixmap.size(), QSize(50, 30));
        // Both sides are converted to RGB888 first, so only pixel values are compared, not the
        // pixmap formats.
        QCOMPARE(window.document.current_pixmap.toImage().convertToFormat(QImage::Format_RGB888), before.copy(10, 20, 50, 30));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cropped to 50x30"));
        // The asterisk after the file name marks unsaved changes.
        QVERIFY(shown_title(window).startsWith(QLatin1String("photo.png* - ")));
        // The resolution travels with the cropped image; undo brings the whole back.
        QCOMPARE(qRound(window.document.current_image->dpi()->x), 300);
        window.undo();
        QCOMPARE(window.document.current_image->width(), 120);
    }

    void cancel_changes_nothing() {
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        // An unchanged cache key after Cancel shows the pixmap was never replaced.
        const qint64 pixmap = window.document.current_pixmap.cacheKey();
        const auto seen = answer_crop_dialog(QDialogButtonBox::Cancel, QRect(0, 0, 20, 20));
        window.crop_image();
        QVERIFY(seen->seen);
        QCOMPARE(window.document.current_image->width(), 120);
        QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap);
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
    }

    void crop_keeps_alpha() {
        Quorvane window;
        open_in(window, dir_.filePath("alpha.png"));
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA"));
        answer_crop_dialog(QDialogButtonBox::Ok, QRect(5, 5, 10, 10));
        window.crop_image();
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA"));
        const QImage expected = fixtures::pattern(40, 30, QImage::Format_RGBA8888).copy(5, 5, 10, 10);
        const std::vector<double> samples = pixel_samples(*window.document.current_image);
        // 10 x 10 pixels with 4 bands gives 400 samples, 40 per row in R, G, B, A order, which
        // matches the RGBA8888 scanline bytes.
        QCOMPARE(samples.size(), size_t(10 * 10 * 4));
        for (int y = 0; y < 10; ++y) {
            // For example, y = 2 and i = 5 reads sample 85, the green of pixel (1, 2), against
            // byte 5 of scanline 2.
            for (int i = 0; i < 40; ++i) QCOMPARE(int(samples[size_t(y * 40 + i)]), int(expected.constScanLine(y)[i]));
        }
    }

    void dialog_shows_the_picture_on_the_dark_theme() {
        // Parented to the window, the dialog takes its scroll-area colour
        // around the picture rather than the light default palette.
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("photo.png"));
        CropDialog dialog(window.document.current_pixmap, &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        const QImage shown = dialog.grab().toImage();
        const CropWidget* widget = dialog.crop_widget;
        QVERIFY(widget->height() > 10);
        // The 3:2 picture leaves a band above it in a taller widget, or
        // beside it in a wider one.
        const QPoint band = widget->height() * 3 > widget->width() * 2 ? QPoint(widget->width() / 2, 1)
                                                                        : QPoint(1, widget->height() / 2);
        // For example, a 300 x 250 widget gives 750 > 600, so the picture fills the width and the
        // sample is (150, 1), above the picture.
        QCOMPARE(QColor(shown.pixel(widget->mapTo(&dialog, band))), QColor(0x25, 0x25, 0x25));
    }

    void without_image_warns() {
        Quorvane window;
        // Registered before crop_image(), which stays blocked until this answer closes the warning
        // box.
        auto record = modal::answer_message_box(QMessageBox::Ok);
        window.crop_image();
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Warning"));
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
    }

private:
    // Created once by initTestCase; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir dir_;
};

QTEST_MAIN(CropCommandTest)
#include "test_crop_command.moc"
