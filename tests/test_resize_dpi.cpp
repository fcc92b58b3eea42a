// Edit ▸ Resize... and Edit ▸ Change DPI...: the real dialogs, on their own
// and through the window's commands, with undo and saving.

#include "app/Quorvane.h"
#include "editing/DPIDialog.h"
#include "editing/ResizeDialog.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QApplication>
#include <QFile>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vips/vips8>

namespace {

// Clicks a standard button in the dialog's first QDialogButtonBox child. The dialog must hold such
// a box with that button, since both lookups are dereferenced without checks.
void press(QDialog* dialog, QDialogButtonBox::StandardButton button) {
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
}

// Searches every push button in the dialog for an exact text match and returns the first one
// found. Returns nullptr when none matches, so callers can assert on the result, as the preset
// check does with QVERIFY2.
QPushButton* button_labelled(QDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Answers the next dialog of type T: `fill` sets it up as a user would, then
// `button` is pressed. Records that the dialog came.
template <typename T>
std::shared_ptr<bool> answer(QDialogButtonBox::StandardButton button, std::function<void(T*)> fill = {}) {
    // The flag lives in a shared_ptr because the handler runs later, inside the command's exec(),
    // after this function has returned. The copy held by the caller stays valid and shows whether
    // the dialog ever came.
    auto seen = std::make_shared<bool>(false);
    // The handler is queued before the command runs because the command blocks in exec(). `fill`
    // runs before the press, so the button acts on the values the test entered.
    modal::on_next_of<T>([seen, button, fill](T* dialog) {
        *seen = true;
        if (fill) fill(dialog);
        press(dialog, button);
    });
    return seen;
}

// Reads whatever the status bar shows now. After a command this is that command's message, so
// tests call update_status() first when they want the file summary.
QString summary_of(const Quorvane& window) { return window.status_bar->currentMessage(); }

}  // namespace

// Each test builds its own window or dialog. The image files live in dir_, which initTestCase
// fills once for the whole run.
class ResizeDpiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The fixtures differ only in resolution and width: photo.png is 120×80 at 300 DPI,
        // plain.png 100×80 at 72, coarse.png 100×80 at 1. The DPI tests below trace their sizes
        // from these values.
        QVERIFY(dir_.isValid());
        fixtures::write_vips(path("photo.png"), 120, 80, 3, QString(), 300);
        fixtures::write_vips(path("plain.png"), 100, 80, 3, QString(), 72);
        fixtures::write_vips(path("coarse.png"), 100, 80, 3, QString(), 1);
    }

    void cleanup() {
        // Drops any queued modal answer a test left unused, so it cannot answer a later test's
        // dialog. Also pops every override cursor, so a cursor left on by one test does not fail
        // the cursor checks of the next.
        modal::cancel_pending();
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }

    // ---- ResizeDialog --------------------------------------------------------

    void resize_dialog_is_built_as_described() {
        // With a 1000×500 image the dialog starts locked, with aspect_ratio 1000/500 = 2.0 and
        // both fields at the image size.
        ResizeDialog dialog(1000, 500);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Resize Image"));
        QCOMPARE(dialog.minimumSize(), QSize(350, 200));
        QCOMPARE(dialog.width_spin->minimum(), 1);
        QCOMPARE(dialog.width_spin->maximum(), 10000);
        QCOMPARE(dialog.height_spin->maximum(), 10000);
        QCOMPARE(dialog.get_size(), QSize(1000, 500));
        QVERIFY(dialog.lock_check->isCheckable());
        QVERIFY(dialog.lock_check->isChecked());
        QCOMPARE(dialog.lock_check->text(), QStringLiteral("🔒 Aspect Ratio: Locked"));
        QCOMPARE(dialog.aspect_ratio, 2.0);
        QVERIFY(dialog.styleSheet().contains(QLatin1String("QSpinBox { background-color: #3c3c3c;")));
        QVERIFY(dialog.styleSheet().contains(QLatin1String("QPushButton:hover { background-color: #4c4c4c; }")));
    }

    // Rows trace the locked link from width to height. Width 300 gives 300/2 = 150. Width 3 gives
    // 1.5, which is cut to 1. Height 333 gives 666. At ratio 0.5, width 1 gives 2, and height 1
    // gives 0.5, which is cut to 0 and then clamped to the minimum of 1. Height 6000 asks for
    // width 12000, which is clamped to the maximum of 10000 while the height stays 6000.
    void locked_fields_follow_each_other_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("typing_width");
        QTest::addColumn<int>("value");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("width 300") << QSize(1000, 500) << true << 300 << QSize(300, 150);
        QTest::newRow("width 3, 1.5 cut") << QSize(1000, 500) << true << 3 << QSize(3, 1);
        QTest::newRow("height 333") << QSize(1000, 500) << false << 333 << QSize(666, 333);
        QTest::newRow("ratio 0.5, width 1") << QSize(500, 1000) << true << 1 << QSize(1, 2);
        QTest::newRow("ratio 0.5, height 1, 0.5 cut then clamped") << QSize(500, 1000) << false << 1 << QSize(1, 1);
        QTest::newRow("beyond the range is clamped") << QSize(1000, 500) << false << 6000 << QSize(10000, 6000);
    }

    void locked_fields_follow_each_other() {
        QFETCH(QSize, image);
        QFETCH(bool, typing_width);
        QFETCH(int, value);
        QFETCH(QSize, expected);
        ResizeDialog dialog(image.width(), image.height());
        (typing_width ? dialog.width_spin : dialog.height_spin)->setValue(value);
        QCOMPARE(dialog.get_size(), expected);
    }

    void typing_into_the_width_field_sets_the_height() {
        ResizeDialog dialog(1000, 500);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.width_spin->setFocus();
        // Selecting first makes the typed "300" replace the 1000 rather than join it.
        dialog.width_spin->selectAll();
        QTest::keyClicks(dialog.width_spin, QStringLiteral("300"));
        QCOMPARE(dialog.get_size(), QSize(300, 150));
    }

    // Run as the command runs it, typed with the keys into whatever has the
    // focus when the dialog comes up: the width's text is selected, so the
    // digits replace it, and the locked height follows each one.
    void typing_into_the_opened_dialog_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<QSize>>("after_each_key");
        // At ratio 1600/1200 each partial number drives the height. "1" gives 0.75, cut to 0 and
        // clamped to 1. "10" gives 7.5, cut to 7. "100" gives 75 and "1000" gives 750. In the
        // second row, "3" gives 1.5, cut to 1.
        QTest::newRow("1600 x 1200, 1000") << QSize(1600, 1200) << "1000"
                                           << QList<QSize>{{1, 1}, {10, 7}, {100, 75}, {1000, 750}};
        QTest::newRow("1000 x 500, 300") << QSize(1000, 500) << "300" << QList<QSize>{{3, 1}, {30, 15}, {300, 150}};
    }

    void typing_into_the_opened_dialog() {
        QFETCH(QSize, image);
        QFETCH(QString, typed);
        QFETCH(QList<QSize>, after_each_key);
        // Shared because the handler fills these while the dialog's exec() runs. The checks on
        // them happen after exec() returns.
        auto sizes = std::make_shared<QList<QSize>>();
        auto focused = std::make_shared<QWidget*>(nullptr);
        modal::on_next_of<ResizeDialog>([sizes, focused, typed](ResizeDialog* dialog) {
            // The window system makes a new dialog the active window.
            dialog->activateWindow();
            // A failed QVERIFY here returns only from the handler, not from the test. The checks
            // that decide the test run after exec().
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            *focused = QApplication::focusWidget();
            QVERIFY(*focused);
            for (const QChar key : typed) {
                // Keys go to whichever widget holds the focus, not to width_spin by name. This
                // proves the dialog opens focused on the width with its text selected.
                QTest::keyClicks(QApplication::focusWidget(), QString(key));
                *sizes << dialog->get_size();
            }
            press(dialog, QDialogButtonBox::Cancel);
        });
        ResizeDialog dialog(image.width(), image.height());
        // exec() blocks until the queued handler presses Cancel. The dialog stays alive on the
        // stack, so its width_spin pointer is still valid to compare against.
        dialog.exec();
        QCOMPARE(*focused, static_cast<QWidget*>(dialog.width_spin));
        QCOMPARE(*sizes, after_each_key);
    }

    void unlocked_fields_are_independent_and_relocking_takes_the_new_ratio() {
        ResizeDialog dialog(1000, 500);
        // A real click toggles the lock. Unlocked, each field changes without touching the other,
        // as the next two comparisons show.
        QTest::mouseClick(dialog.lock_check, Qt::LeftButton);
        QVERIFY(!dialog.lock_aspect);
        QCOMPARE(dialog.lock_check->text(), QStringLiteral("🔓 Aspect Ratio: Unlocked"));
        dialog.width_spin->setValue(300);
        QCOMPARE(dialog.get_size(), QSize(300, 500));
        dialog.height_spin->setValue(100);
        QCOMPARE(dialog.get_size(), QSize(300, 100));
        // Relocking takes the ratio from the current fields, 300/100 = 3.0, not from the image.
        // Height 50 then gives width 150.
        QTest::mouseClick(dialog.lock_check, Qt::LeftButton);
        QVERIFY(dialog.lock_aspect);
        QCOMPARE(dialog.lock_check->text(), QStringLiteral("🔒 Aspect Ratio: Locked"));
        QCOMPARE(dialog.aspect_ratio, 3.0);
        dialog.height_spin->setValue(50);
        QCOMPARE(dialog.get_size(), QSize(150, 50));
    }

    void resize_changes_pixels_size_and_summary_and_undo_restores_them() {
        Quorvane window;
        open_in(window, path("photo.png"));
        // Pixel samples taken before the resize are compared after undo, to show undo restores the
        // exact pixels and not just the size.
        const std::vector<double> before = pixel_samples(*window.document.current_image);
        const QString summary = summary_of(window);
        const auto seen = answer<ResizeDialog>(QDialogButtonBox::Ok, [](ResizeDialog* dialog) {
            QCOMPARE(dialog->get_size(), QSize(120, 80));
            // Locked at 120/80 = 1.5, width 60 gives height 40.
            dialog->width_spin->setValue(60);
        });
        window.resize_image();
        QVERIFY(*seen);
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(60, 40));
        QCOMPARE(window.document.current_pixmap.size(), QSize(60, 40));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Resized to 60x40"));
        // One resize leaves exactly one undo snapshot.
        QCOMPARE(window.document.undo_stack.size(), 1);
        QVERIFY(window.document.has_unsaved_changes);
        // The resolution and format travel with the resized image.
        QCOMPARE(qRound(window.document.current_image->dpi()->x), 300);
        // Replaces the "Resized to" message with the file summary, which must carry the new size
        // and the 300 DPI kept from before.
        window.update_status();
        QCOMPARE(summary_of(window), QStringLiteral("photo.png | 60x40 | RGB | PNG | DPI: 300x300"));

        // Undo restores the size, the pixmap and the pixels, and the summary then matches the one
        // taken right after opening.
        window.undo();
        QCOMPARE(window.document.current_image->width(), 120);
        QCOMPARE(window.document.current_pixmap.size(), QSize(120, 80));
        QCOMPARE(pixel_samples(*window.document.current_image), before);
        window.update_status();
        QCOMPARE(summary_of(window), summary);
    }

    void cancelling_the_resize_changes_nothing() {
        Quorvane window;
        open_in(window, path("photo.png"));
        // The pixmap's cache key identifies the pixmap itself. An equal key after cancelling shows
        // the view was never rebuilt.
        const qint64 pixmap = window.document.current_pixmap.cacheKey();
        const auto seen = answer<ResizeDialog>(QDialogButtonBox::Cancel,
                                               [](ResizeDialog* dialog) { dialog->width_spin->setValue(10); });
        window.resize_image();
        QVERIFY(*seen);
        QCOMPARE(window.document.current_image->width(), 120);
        QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap);
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
    }

    void an_image_beyond_the_field_range_opens_at_the_bound() {
        const QString big = path("wide.png");
        // libvips must be started before VImage is used directly here.
        ensure_vips_started();
        vips::VImage::black(12000, 6000).write_to_file(QFile::encodeName(big).constData());
        Quorvane window;
        open_in(window, big);
        QCOMPARE(window.document.current_image->width(), 12000);
        auto shown = std::make_shared<QSize>();
        auto ratio = std::make_shared<double>(0);
        // Both the shown size and the ratio are read before OK is pressed with no edits.
        answer<ResizeDialog>(QDialogButtonBox::Ok, [shown, ratio](ResizeDialog* dialog) {
            *shown = dialog->get_size();
            *ratio = dialog->aspect_ratio;
        });
        window.resize_image();
        // The 12000-wide image exceeds the field maximum of 10000, so the width opens clamped. The
        // height stays 6000, while the ratio is still 2.0 from the real size. Accepting as shown
        // resizes to the clamped 10000×6000, so the dialog's fields decide the result, not the
        // image's size.
        QCOMPARE(*shown, QSize(10000, 6000));
        QCOMPARE(*ratio, 2.0);
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(10000, 6000));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Resized to 10000x6000"));
    }

    void commands_without_an_image_warn_data() {
        QTest::addColumn<bool>("resize");
        QTest::newRow("resize") << true;
        QTest::newRow("change dpi") << false;
    }

    void commands_without_an_image_warn() {
        QFETCH(bool, resize);
        Quorvane window;
        // With no image, each command must show this warning instead of its dialog. No dialog
        // answer is queued, so a dialog appearing would be left unanswered.
        const auto record = modal::answer_message_box(QMessageBox::Ok);
        if (resize) window.resize_image();
        else window.change_dpi();
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Warning"));
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
    }

    // ---- DPIDialog -----------------------------------------------------------

    void dpi_dialog_is_built_as_described() {
        // 72 DPI on 1000×800 pixels. Resampling starts off, and OK is enabled since nothing
        // changes yet.
        DPIDialog dialog(Resolution{72, 72}, QSize(1000, 800));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change DPI"));
        QCOMPARE(dialog.minimumSize(), QSize(450, 300));
        QCOMPARE(dialog.dpi_x_spin->minimum(), 1);
        QCOMPARE(dialog.dpi_x_spin->maximum(), 5000);
        QCOMPARE(dialog.dpi_y_spin->maximum(), 5000);
        QVERIFY(dialog.resample_check->isCheckable());
        QVERIFY(!dialog.should_resample());
        QCOMPARE(dialog.resample_check->text(), QStringLiteral("☐ Resample Image (change pixel dimensions)"));
        QVERIFY(dialog.preview_label->wordWrap());
        QCOMPARE(dialog.preview_label->textFormat(), Qt::RichText);
        QVERIFY(dialog.preview_label->styleSheet().contains(QLatin1String("color: #ffdd00")));
        // Each preset must exist as a push button labelled with its number. A missing one fails
        // with the preset as the message.
        for (const char* preset : {"72", "96", "150", "300", "600"}) {
            QVERIFY2(button_labelled(&dialog, QString::fromLatin1(preset)), preset);
        }
        QVERIFY(dialog.styleSheet().contains(QLatin1String("min-width: 50px")));
    }

    void preview_states_the_outcome() {
        DPIDialog dialog(Resolution{72, 72}, QSize(1000, 800));
        // Without resampling the pixels stay 1000×800 and only the print size follows the DPI:
        // 1000/300 = 3.33 and 800/300 = 2.67 inches.
        dialog.dpi_x_spin->setValue(300);
        dialog.dpi_y_spin->setValue(300);
        QCOMPARE(dialog.preview_label->text(),
                 QStringLiteral("<b>Without Resampling:</b><br>Dimensions: 1000×800 pixels (unchanged)<br>"
                                "Physical print size: 3.33×2.67 inches<br>DPI: 300×300<br>"
                                "<i>Note: Only metadata changes, pixels stay the same</i>"));
        QCOMPARE(dialog.get_new_dimensions(), QSize(1000, 800));

        // With resampling the print size is kept from the current 72 DPI: 1000/72 = 13.89 and
        // 800/72 = 11.11 inches. At 300 DPI that is 13.89×300 = 4166.7, rounded to 4167, and
        // 11.11×300 = 3333.3, rounded to 3333.
        QTest::mouseClick(dialog.resample_check, Qt::LeftButton);
        QVERIFY(dialog.should_resample());
        QCOMPARE(dialog.resample_check->text(), QStringLiteral("☑ Resample Image (change pixel dimensions)"));
        QCOMPARE(dialog.preview_label->text(),
                 QStringLiteral("<b>With Resampling:</b><br>New dimensions: 4167×3333 pixels<br>"
                                "Physical print size: 13.89×11.11 inches (unchanged)<br>DPI: 300×300<br>"
                                "<i>Note: Pixel count will change, similar to Photoshop's 'Resample'</i>"));
        QCOMPARE(dialog.get_new_dimensions(), QSize(4167, 3333));
        QCOMPARE(dialog.get_dpi(), std::make_pair(300, 300));

        // Unchecking brings back both the empty box in the label and the preview without
        // resampling.
        QTest::mouseClick(dialog.resample_check, Qt::LeftButton);
        QCOMPARE(dialog.resample_check->text(), QStringLiteral("☐ Resample Image (change pixel dimensions)"));
        QVERIFY(dialog.preview_label->text().startsWith(QLatin1String("<b>Without Resampling:</b>")));
    }

    // A resampled size beyond what the program holds is said in the preview
    // and cannot be accepted; sides are never wrapped into an int.
    void resampled_size_beyond_the_limits_data() {
        // Limits traced. 10000000×10 from 10 to 5000 DPI scales by 500, giving 5000000000×5000.
        // 100×80 from 1 to 5000 gives 500000×400000. Both exceed 100 megapixels. 4000000×1 from
        // 1000 to 5000 gives 20000000×5, exactly 100 megapixels, so only its side is refused.
        // 5000×5000 from 100 to 200 gives 10000×10000, exactly 100 megapixels and accepted, so
        // both limits include their bound.
        QTest::addColumn<QSize>("image");
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("resample");
        QTest::addColumn<QString>("dimensions");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::newRow("10000000 x 10 from 10 to 5000 dpi")
            << QSize(10000000, 10) << 10.0 << 5000 << true << "5000000000×5000 pixels"
            << "exceeds the 100-megapixel limit";
        QTest::newRow("1 dpi to 5000") << QSize(100, 80) << 1.0 << 5000 << true << "500000×400000 pixels"
                                       << "exceeds the 100-megapixel limit";
        QTest::newRow("a side too long") << QSize(4000000, 1) << 1000.0 << 5000 << true << "20000000×5 pixels"
                                         << "exceeds the longest side of 10000000 pixels";
        QTest::newRow("just at the limit") << QSize(5000, 5000) << 100.0 << 200 << true << "10000×10000 pixels" << "";
        QTest::newRow("without resampling nothing grows") << QSize(100, 80) << 1.0 << 5000 << false << "" << "";
    }

    void resampled_size_beyond_the_limits() {
        QFETCH(QSize, image);
        QFETCH(double, current);
        QFETCH(int, dpi);
        QFETCH(bool, resample);
        QFETCH(QString, dimensions);
        QFETCH(QString, refusal);
        DPIDialog dialog(Resolution{current, current}, image);
        // The preset sets both fields. click() toggles the check box without needing the dialog
        // shown.
        dialog.set_preset(dpi);
        if (resample) dialog.resample_check->click();
        const QString preview = dialog.preview_label->text();
        if (resample) QVERIFY2(preview.contains(QStringLiteral("New dimensions: ") + dimensions), qPrintable(preview));
        // "exceeds" appears in the preview exactly when a refusal is expected. A row with an empty
        // refusal must show no such text.
        QCOMPARE(preview.contains(QLatin1String("exceeds")), !refusal.isEmpty());
        if (!refusal.isEmpty()) QVERIFY2(preview.contains(QStringLiteral(" (%1)").arg(refusal)), qPrintable(preview));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // OK is disabled exactly for the refused sizes. The OK state is the only thing that keeps
        // them from being accepted.
        QCOMPARE(ok->isEnabled(), refusal.isEmpty());
        const QSize size = dialog.get_new_dimensions();
        if (refusal.isEmpty() && resample) QCOMPARE(size, QSize(10000, 10000));
        // A side beyond an int is held at the largest one, never wrapped.
        if (image.width() == 10000000) QCOMPARE(size, QSize(std::numeric_limits<int>::max(), 5000));
        // Back to a size the program holds: OK again.
        if (resample) {
            // Going back to the current DPI (at least 1) gives scale 1. For example, 10000000×10
            // at 10 DPI is back to 100 megapixels with a side of 10000000, both within their
            // limits.
            dialog.set_preset(std::max(1, int(current)));
            QVERIFY(ok->isEnabled());
            QVERIFY(!dialog.preview_label->text().contains(QLatin1String("exceeds")));
        }
    }

    // 5 pixels from 2 DPI to 1 is 2.5, which rounds to the even 2. 7 is 3.5, which rounds to 4.
    // The height 4 halves to an exact 2.
    void resampled_sizes_round_ties_to_even_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.5 gives 2") << 5 << 2;
        QTest::newRow("3.5 gives 4") << 7 << 4;
    }

    void resampled_sizes_round_ties_to_even() {
        QFETCH(int, width);
        QFETCH(int, expected);
        DPIDialog dialog(Resolution{2, 2}, QSize(width, 4));
        dialog.dpi_x_spin->setValue(1);
        dialog.dpi_y_spin->setValue(1);
        dialog.resample_check->click();
        QCOMPARE(dialog.get_new_dimensions(), QSize(expected, 2));
        QVERIFY(dialog.preview_label->text().contains(QStringLiteral("New dimensions: %1×2 pixels").arg(expected)));
    }

    // The fields round the current DPI, with ties to even: 71.9836 shows 72 and 150.5 shows 150.
    // An unknown 0 opens the fields at 72, and 9600 is clamped to the maximum of 5000. The
    // information line shows the rounded current value unclamped, so 0 and 9600 appear as they
    // are.
    void fields_start_at_the_current_resolution_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("info");
        QTest::newRow("71.9836") << 71.9836 << 72 << "Current: 640×480 pixels at 72×72 DPI";
        QTest::newRow("0") << 0.0 << 72 << "Current: 640×480 pixels at 0×0 DPI";
        QTest::newRow("beyond 5000") << 9600.0 << 5000 << "Current: 640×480 pixels at 9600×9600 DPI";
        QTest::newRow("ties to even") << 150.5 << 150 << "Current: 640×480 pixels at 150×150 DPI";
    }

    void fields_start_at_the_current_resolution() {
        QFETCH(double, current);
        QFETCH(int, field);
        QFETCH(QString, info);
        DPIDialog dialog(Resolution{current, current}, QSize(640, 480));
        QCOMPARE(dialog.dpi_x_spin->value(), field);
        QCOMPARE(dialog.dpi_y_spin->value(), field);
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // Some label in the dialog must carry exactly the expected text. The label's name is not
        // checked.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text() == info; }));
    }

    void an_unknown_current_resolution_is_taken_as_72() {
        // An unknown resolution is taken as 72, so 720×360 prints at 10×5 inches. At 144 DPI that
        // gives 1440×720, and the preview says which resolution was assumed.
        DPIDialog dialog(Resolution{0, 0}, QSize(720, 360));
        dialog.set_preset(144);
        dialog.resample_check->click();
        QCOMPARE(dialog.get_new_dimensions(), QSize(1440, 720));
        const QString preview = dialog.preview_label->text();
        QVERIFY2(preview.contains(QStringLiteral("New dimensions: 1440×720 pixels")), qPrintable(preview));
        QVERIFY2(preview.contains(QStringLiteral("10.00×5.00 inches (unchanged) (current resolution unknown, 72 assumed)")),
                 qPrintable(preview));
    }

    void a_preset_sets_both_fields() {
        // The current x and y differ (72 and 96). A preset still sets both to one value, and the
        // print size is 1000/300 by 800/300 inches.
        DPIDialog dialog(Resolution{72, 96}, QSize(1000, 800));
        QTest::mouseClick(button_labelled(&dialog, QStringLiteral("300")), Qt::LeftButton);
        QCOMPARE(dialog.get_dpi(), std::make_pair(300, 300));
        QVERIFY(dialog.preview_label->text().contains(QStringLiteral("DPI: 300×300")));
        QVERIFY(dialog.preview_label->text().contains(QStringLiteral("3.33×2.67 inches")));
    }

    // ---- change_dpi ----------------------------------------------------------

    void accepting_unchanged_still_snapshots_and_marks_unsaved() {
        // Accepting the unchanged 300×300 still records a snapshot, marks the document changed and
        // reports it. The equal pixmap cache key shows the view was not rebuilt.
        Quorvane window;
        open_in(window, path("photo.png"));
        const qint64 pixmap = window.document.current_pixmap.cacheKey();
        const auto seen = answer<DPIDialog>(QDialogButtonBox::Ok, [](DPIDialog* dialog) {
            QCOMPARE(dialog->get_dpi(), std::make_pair(300, 300));
        });
        window.change_dpi();
        QVERIFY(*seen);
        QCOMPARE(window.document.undo_stack.size(), 1);
        QVERIFY(window.document.has_unsaved_changes);
        QCOMPARE(window.status_bar->currentMessage(),
                 QStringLiteral("DPI metadata changed to 300×300 (save file to persist)"));
        QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap);
    }

    void a_metadata_change_leaves_the_pixels_and_undo_restores_the_resolution() {
        Quorvane window;
        open_in(window, path("photo.png"));
        const qint64 pixmap = window.document.current_pixmap.cacheKey();
        const QString summary = summary_of(window);
        answer<DPIDialog>(QDialogButtonBox::Ok, [](DPIDialog* dialog) {
            dialog->dpi_x_spin->setValue(150);
            dialog->dpi_y_spin->setValue(75);
        });
        window.change_dpi();
        QCOMPARE(window.status_bar->currentMessage(),
                 QStringLiteral("DPI metadata changed to 150×75 (save file to persist)"));
        // The current image and the undo snapshot share their pixel data. Only the resolution
        // changed, so the pixels were not copied.
        QVERIFY(window.document.current_image->shares_pixels_with(window.document.undo_stack.last().image));
        QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap);
        QCOMPARE(window.document.current_image->dpi()->x, 150.0);
        QCOMPARE(window.document.current_image->dpi()->y, 75.0);
        window.update_status();
        QCOMPARE(summary_of(window), QStringLiteral("photo.png | 120x80 | RGB | PNG | DPI: 150x75"));

        // Undo restores the 300 DPI and reports "Undo". The summary then matches the one taken
        // after opening.
        window.undo();
        QCOMPARE(qRound(window.document.current_image->dpi()->x), 300);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Undo"));
        window.update_status();
        QCOMPARE(summary_of(window), summary);
    }

    void resampling_keeps_the_print_size() {
        Quorvane window;
        // plain.png is 100×80 at 72 DPI. Resampling to 150 keeps the print size: 100×150/72 =
        // 208.3 rounds to 208, and 80×150/72 = 166.7 rounds to 167.
        open_in(window, path("plain.png"));
        answer<DPIDialog>(QDialogButtonBox::Ok, [](DPIDialog* dialog) {
            dialog->set_preset(150);
            dialog->resample_check->click();
        });
        window.change_dpi();
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(208, 167));
        QCOMPARE(window.document.current_pixmap.size(), QSize(208, 167));
        QCOMPARE(window.document.current_image->dpi()->x, 150.0);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Resampled to 208×167 at 150×150 DPI"));
        // The wait cursor shown during resampling must be gone once the command returns.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(window.document.undo_stack.size(), 1);
        window.undo();
        QCOMPARE(window.document.current_image->width(), 100);
        QCOMPARE(qRound(window.document.current_image->dpi()->x), 72);
    }

    void a_failing_resample_removes_the_wait_cursor() {
        Quorvane window;
        open_in(window, path("coarse.png"));
        auto ok_enabled = std::make_shared<bool>(true);
        modal::on_next_of<DPIDialog>([ok_enabled](DPIDialog* dialog) {
            // About 1 DPI to 5000: some 500000 × 400000 pixels, far beyond
            // the pixel limit. The dialog refuses it; accepted regardless,
            // the resampler must still refuse the size, not wrap it.
            dialog->set_preset(5000);
            dialog->resample_check->click();
            *ok_enabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            dialog->accept();
        });
        auto cursor_during_box = std::make_shared<bool>(true);
        auto text = std::make_shared<QString>();
        // The error box records whether an override cursor was still on while it was shown. The
        // cursor must already be off when the user reads the error.
        modal::on_next_of<QMessageBox>([cursor_during_box, text](QMessageBox* box) {
            *cursor_during_box = QApplication::overrideCursor() != nullptr;
            *text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        window.change_dpi();
        QVERIFY(!*ok_enabled);
        // The resampler's error reaches the user after the command's own prefix and a newline.
        QVERIFY2(text->startsWith(QLatin1String("Failed to change DPI:\n")), qPrintable(*text));
        QVERIFY(text->contains(QLatin1String("exceeds the limit")));
        QVERIFY(!*cursor_during_box);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // No snapshot, the image does not change, and the summary is back.
        QVERIFY(window.document.undo_stack.isEmpty());
        // The failed command leaves the document unchanged, so the status bar goes back to the
        // file summary with the original 100×80.
        QVERIFY(!window.document.has_unsaved_changes);
        QCOMPARE(window.document.current_image->width(), 100);
        QVERIFY(summary_of(window).startsWith(QLatin1String("coarse.png | 100x80")));
    }

    void saved_files_carry_the_new_resolution_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "out.png";
        QTest::newRow("jpeg") << "out.jpg";
        QTest::newRow("tiff") << "out.tif";
        QTest::newRow("bmp") << "out.bmp";
    }

    void saved_files_carry_the_new_resolution() {
        QFETCH(QString, name);
        const QString file = path(name);
        // The BMP fixture comes from a QImage whose resolution is set in dots per metre. The other
        // formats are written through libvips at 72 DPI.
        if (name.endsWith(QLatin1String(".bmp"))) {
            QImage image = fixtures::pattern(40, 30);
            image.setDotsPerMeterX(2835);  // 72 DPI
            image.setDotsPerMeterY(2835);
            fixtures::write_qimage(file, image, "bmp");
        } else {
            fixtures::write_vips(file, 40, 30, 3, QString(), 72);
        }
        Quorvane window;
        open_in(window, file);
        answer<DPIDialog>(QDialogButtonBox::Ok, [](DPIDialog* dialog) { dialog->set_preset(300); });
        window.change_dpi();
        // Save writes back to the opened file, which is then read two ways. The decoder must find
        // 300 DPI in it, and a freshly opened window must show it in the summary.
        window.save_image();
        QVERIFY(!window.document.has_unsaved_changes);
        const RasterImage reread = decode_image(file);
        QVERIFY(reread.dpi());
        QCOMPARE(qRound(reread.dpi()->x), 300);
        QCOMPARE(qRound(reread.dpi()->y), 300);

        Quorvane reopened;
        open_in(reopened, file);
        QVERIFY2(summary_of(reopened).endsWith(QLatin1String("DPI: 300x300")), qPrintable(summary_of(reopened)));
    }

    void resample_then_save_as_writes_size_and_resolution() {
        Quorvane window;
        // 72 to 144 DPI with resampling doubles 100×80 to 200×160. Save As must write both the new
        // pixels and the new resolution.
        open_in(window, path("plain.png"));
        answer<DPIDialog>(QDialogButtonBox::Ok, [](DPIDialog* dialog) {
            dialog->set_preset(144);
            dialog->resample_check->click();
        });
        window.change_dpi();
        const QString copy = path("copy.png");
        // The file dialog for Save As is answered with the copy's path before the command blocks
        // in exec().
        modal::answer_file_dialog(copy);
        window.save_image_as();
        const RasterImage reread = decode_image(copy);
        QCOMPARE(QSize(reread.width(), reread.height()), QSize(200, 160));
        QCOMPARE(qRound(reread.dpi()->x), 144);
    }

private:
    // Every fixture and output path in this class lies in the one temporary folder.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Created once with the test object, so files written by one test, such as wide.png, remain
    // for the tests that follow.
    QTemporaryDir dir_;
};

QTEST_MAIN(ResizeDpiTest)
#include "test_resize_dpi.moc"
