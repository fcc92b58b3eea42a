// Undo/redo snapshots and the exact rotations and mirrors.

#include "app/Quorvane.h"
#include "document/Summary.h"
#include "editing/DPIDialog.h"
#include "imaging/Transforms.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QPointF>
#include <QStatusBar>
#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor MARK(255, 0, 0);

// 300 × 200, black, with one red pixel at the top-left corner.
QImage marked_picture() {
    QImage image(300, 200, QImage::Format_RGB888);
    image.fill(Qt::black);
    image.setPixelColor(0, 0, MARK);
    return image;
}

// Scans row by row and returns the first pixel exactly equal to MARK, or (-1, -1) when there is
// none. The pictures used here hold at most one red pixel, so the first match is the mark.
QPoint find_mark(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == MARK) return {x, y};
        }
    }
    return {-1, -1};
}

// Converts the displayed pixmap back to RGB888 so comparisons with the decoded file or with
// earlier snapshots depend on pixel values and not on the pixmap's native format.
QImage shown(const Quorvane& window) { return window.document.current_pixmap.toImage().convertToFormat(QImage::Format_RGB888); }

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and clears any modal handler a test registered but never
    // used, so it cannot answer a box in the next test.
    void cleanup() { modal::cancel_pending(); }

    // Builds the shared fixtures once. other.png sits in a second temporary directory so a test
    // can tell from last_directory whether an open of it went through.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(other_dir_.isValid());
        path_ = dir_.filePath("marked.png");
        fixtures::write_vips(other_dir_.filePath("other.png"), 64, 48, 3);
        fixtures::write_qimage(path_, marked_picture(), "png");
        fixtures::write_vips(dir_.filePath("pattern.png"), 64, 48, 3);
    }

    // Each row gives the edit, the expected size and where the mark from (0, 0) of the 300 × 200
    // picture must land. For a clockwise turn, the new x is old height − 1 − y = 199 and the new y
    // is old x = 0, so 90 gives (199, 0); −90 gives (y, width − 1 − x) = (0, 299).
    void edits_move_the_corner_pixel_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("mark");
        QTest::addColumn<QString>("message");
        QTest::newRow("rotate 90") << "90" << QSize(200, 300) << QPoint(199, 0) << "Rotated 90°";
        QTest::newRow("rotate -90") << "-90" << QSize(200, 300) << QPoint(0, 299) << "Rotated -90°";
        QTest::newRow("rotate 180") << "180" << QSize(300, 200) << QPoint(299, 199) << "Rotated 180°";
        QTest::newRow("flip horizontal") << "horizontal" << QSize(300, 200) << QPoint(299, 0) << "Flipped horizontally";
        QTest::newRow("flip vertical") << "vertical" << QSize(300, 200) << QPoint(0, 199) << "Flipped vertically";
    }

    void edits_move_the_corner_pixel() {
        QFETCH(QString, edit);
        QFETCH(QSize, size);
        QFETCH(QPoint, mark);
        QFETCH(QString, message);
        Quorvane window;
        open_in(window, path_);
        bool is_angle = false;
        // toInt succeeds for "90", "-90" and "180" and fails for "horizontal" and "vertical", so
        // is_angle alone chooses between rotate_image and flip_image.
        const int degrees = edit.toInt(&is_angle);
        if (is_angle) window.rotate_image(degrees);
        else window.flip_image(edit);
        // Both the image and the pixmap are checked, so an edit cannot update one without the
        // other. A single edit must push exactly one snapshot, set the unsaved flag and keep the
        // PNG format of the source file.
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), size);
        QCOMPARE(window.document.current_pixmap.size(), size);
        QCOMPARE(find_mark(shown(window)), mark);
        QCOMPARE(window.status_bar->currentMessage(), message);
        QCOMPARE(window.document.undo_stack.size(), 1);
        QVERIFY(window.document.has_unsaved_changes);
        QCOMPARE(window.document.current_image->format().value_or(QString()), QStringLiteral("PNG"));
    }

    // Uses the 64 × 48 pattern file. Four quarter turns and two equal flips must each give back
    // pixels identical to the opened picture, and each step still pushes its own snapshot.
    void full_cycles_give_back_the_same_pixels() {
        Quorvane window;
        open_in(window, dir_.filePath("pattern.png"));
        const QImage original = shown(window);
        for (int i = 0; i < 4; ++i) window.rotate_image(90);
        QCOMPARE(shown(window), original);
        QCOMPARE(window.document.undo_stack.size(), 4);
        window.flip_image("horizontal");
        // This guards against a flip that leaves the pixels unchanged, which would also pass the
        // equality checks that follow.
        QVERIFY(shown(window) != original);
        window.flip_image("horizontal");
        QCOMPARE(shown(window), original);
        window.flip_image("vertical");
        window.flip_image("vertical");
        QCOMPARE(shown(window), original);
    }

    // Twenty-five edits against a limit of 20 snapshots. The 20 undos empty the undo stack, and
    // the 21st must report that nothing is left.
    void history_is_bounded_to_twenty() {
        Quorvane window;
        open_in(window, path_);
        for (int i = 0; i < 25; ++i) window.rotate_image(90);
        QCOMPARE(window.document.undo_stack.size(), 20);
        for (int i = 0; i < 20; ++i) {
            window.undo();
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Undo"));
        }
        QCOMPARE(window.document.redo_stack.size(), 20);
        window.undo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Nothing to undo"));
        // 25 quarter turns from the start, 20 undone: 5 turns, an odd count.
        QCOMPARE(window.document.current_image->width(), 200);
        // Undo moves entries onto redo and loses none, so the two stacks together still hold the
        // 20 states that were kept.
        QCOMPARE(window.document.undo_stack.size() + window.document.redo_stack.size(), 20);
    }

    // Once an undo has been done, any new edit must clear the redo stack, so a later redo has
    // nothing to return to.
    void a_new_edit_empties_redo() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(90);
        window.rotate_image(90);
        window.undo();
        QCOMPARE(window.document.redo_stack.size(), 1);
        window.flip_image("vertical");
        QVERIFY(window.document.redo_stack.isEmpty());
        window.redo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Nothing to redo"));
    }

    // The snapshot is taken before the turn and holds 150 dpi. The dpi and compression set
    // afterwards apply only to the current image. Undo must bring back the old pixels and
    // metadata. Redo must bring back the state as it was at the moment of the undo, later metadata
    // included.
    void undo_and_redo_restore_pixels_and_metadata() {
        Quorvane window;
        open_in(window, path_);
        window.document.current_image->set_dpi(Resolution{150, 150});
        const QImage before = shown(window);
        window.rotate_image(-90);
        // A later metadata change of the current image must not reach the snapshot.
        window.document.current_image->set_dpi(Resolution{600, 600});
        window.document.current_image->metadata().insert("compression", "lzw");
        window.undo();
        QCOMPARE(shown(window), before);
        QCOMPARE(window.document.current_image->dpi()->x, 150.0);
        QVERIFY(!window.document.current_image->metadata().contains("compression"));
        // The status line is allowed to be empty or to read Undo; only the redo message is checked
        // exactly.
        QVERIFY(window.status_bar->currentMessage().isEmpty() ||
                window.status_bar->currentMessage() == QStringLiteral("Undo"));
        window.redo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Redo"));
        QCOMPARE(window.document.current_image->width(), 200);
        QCOMPARE(window.document.current_image->dpi()->x, 600.0);
        QCOMPARE(window.document.current_image->metadata().value("compression").toString(), QStringLiteral("lzw"));
        // Undo and redo must keep the file path, and the redone state still differs from the file.
        QCOMPARE(*window.document.current_file_path, path_);
        QVERIFY(window.document.has_unsaved_changes);
    }

    // save_to_history on an unedited picture gives a snapshot whose pixel buffer is the current
    // image's.
    void snapshots_share_pixels() {
        Quorvane window;
        open_in(window, path_);
        window.save_to_history();
        QVERIFY(window.document.undo_stack.last().image.shares_pixels_with(*window.document.current_image));
        // An edit makes new pixels and leaves the snapshot's alone.
        window.flip_image("horizontal");
        QVERIFY(!window.document.undo_stack.last().image.shares_pixels_with(*window.document.current_image));
        // The flip's snapshot and the earlier explicit one both hold the opened picture, so they
        // still share one buffer even though the current image now has new pixels.
        QVERIFY(window.document.undo_stack.last().image.shares_pixels_with(window.document.undo_stack.first().image));
    }

    // The command number picks which of the four actions is called in the switch of the test
    // below.
    void edits_without_image_warn_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("undo") << 0;
        QTest::newRow("redo") << 1;
        QTest::newRow("rotate") << 2;
        QTest::newRow("flip") << 3;
    }

    // No file is opened, so each of the four commands must show the same warning box and must
    // neither push history nor set the unsaved flag.
    void edits_without_image_warn() {
        QFETCH(int, command);
        Quorvane window;
        auto record = modal::answer_message_box(QMessageBox::Ok);
        switch (command) {
        case 0: window.undo(); break;
        case 1: window.redo(); break;
        case 2: window.rotate_image(90); break;
        default: window.flip_image("vertical"); break;
        }
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Warning"));
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
        QCOMPARE(record->icon, QMessageBox::Warning);
        QVERIFY(window.document.undo_stack.isEmpty() && !window.document.has_unsaved_changes);
    }

    // After an edit or an undo, the status bar first shows the confirmation and then goes back to
    // summary_line for the current image and path. The wait allows up to 6000 ms and 5000 ms for
    // that change.
    void confirmation_expires_and_the_summary_comes_back() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(-90);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Rotated -90°"));
        QTRY_COMPARE_WITH_TIMEOUT(window.status_bar->currentMessage(),
                                  summary_line(*window.document.current_image, window.document.current_file_path), 6000);
        window.undo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Undo"));
        QTRY_COMPARE_WITH_TIMEOUT(window.status_bar->currentMessage(),
                                  summary_line(*window.document.current_image, window.document.current_file_path), 5000);
    }

    // Closing after an edit must ask first. With the answer Yes, the image is gone afterwards.
    void close_after_an_edit_asks() {
        Quorvane window;
        open_in(window, path_);
        window.flip_image("vertical");
        auto record = modal::answer_message_box(QMessageBox::Yes);
        window.close_image();
        QVERIFY(record->seen);
        QVERIFY(!window.document.current_image);
    }

    // Open A, turn it, open B, Undo: nothing of A may come back under B's
    // name, and nothing of A may reach B's file.
    void opening_another_file_starts_a_fresh_history() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(90);
        window.rotate_image(90);
        window.undo();
        QCOMPARE(window.document.undo_stack.size(), 1);
        QCOMPARE(window.document.redo_stack.size(), 1);
        const QString second = dir_.filePath("pattern.png");
        const QImage on_disk = QImage(second).convertToFormat(QImage::Format_RGB888);
        // Yes answers the Close Image question raised because state 1 is unsaved, so the open of
        // the pattern file can replace it.
        auto question = modal::answer_message_box(QMessageBox::Yes);
        open_in(window, second);
        QVERIFY(question->seen);
        QVERIFY(window.document.undo_stack.isEmpty() && window.document.redo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        // Runs Undo on the first pass and Redo on the second. Both must find empty stacks, and the
        // picture must still match the file on disk, so no state of the first file leaks in.
        for (const bool undo : {true, false}) {
            if (undo) window.undo();
            else window.redo();
            QCOMPARE(window.status_bar->currentMessage(),
                     undo ? QStringLiteral("Nothing to undo") : QStringLiteral("Nothing to redo"));
            QCOMPARE(shown(window), on_disk);
            QVERIFY(!window.document.has_unsaved_changes);
        }
        // Nothing asks on Close: the picture is the file's.
        auto close_question = modal::answer_message_box(QMessageBox::No);
        window.close_image();
        QVERIFY(!close_question->seen);
        QVERIFY(!window.document.current_image);
    }

    // Two turns then one undo leave state 1 (one quarter turn, width 200), with one redo state
    // ahead.
    void a_failed_open_keeps_the_history() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(90);
        window.rotate_image(90);
        window.undo();
        const QString broken = dir_.filePath("broken.png");
        // The file is only 20 bytes long and cannot be decoded as a PNG.
        fixtures::write_bytes(broken, QByteArray("\x89PNG\r\n\x1a\n not really", 20));
        // Yes to throwing the edits away, then the open fails.
        auto question = std::make_shared<QString>();
        auto error = std::make_shared<std::shared_ptr<modal::MessageRecord>>();
        // The first box is the Close Image question. The handler for the error box has to be
        // registered inside it, before Yes is clicked, because the error only appears after that
        // answer.
        modal::on_next_of<QMessageBox>([question, error](QMessageBox* box) {
            *question = box->windowTitle();
            *error = modal::answer_message_box(QMessageBox::Ok);
            box->button(QMessageBox::Yes)->click();
        });
        open_in(window, broken);
        QCOMPARE(*question, QStringLiteral("Close Image"));
        QVERIFY(*error && (*error)->seen);
        QCOMPARE((*error)->title, QStringLiteral("Error"));
        // Even after Yes was given, the failed decode must keep the path, the redo state, the
        // edited picture and the flag. Redo then reaches state 2 with two quarter turns, and the
        // width goes back to 300.
        QCOMPARE(*window.document.current_file_path, path_);
        QCOMPARE(window.document.redo_stack.size(), 1);
        QCOMPARE(window.document.current_image->width(), 200);
        QVERIFY(window.document.has_unsaved_changes);
        window.redo();
        QCOMPARE(window.document.current_image->width(), 300);
        QVERIFY(window.document.has_unsaved_changes);
    }

    // Every way of replacing an edited document asks the Close Image
    // question before decoding; only Yes lets the new file in.
    void replacing_unsaved_edits_asks_first_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");  // 0: no question expected, -1: Escape
        QTest::addColumn<bool>("replaced");
        QTest::newRow("unchanged: no question") << false << 0 << true;
        QTest::newRow("edited, Yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("edited, No") << true << int(QMessageBox::No) << false;
        QTest::newRow("edited, Escape") << true << -1 << false;
    }

    // An answer of 0 means no box should appear. The handler still clicks Yes if one does show, so
    // the test does not block, and the check on record->seen then fails.
    void replacing_unsaved_edits_asks_first() {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        Quorvane window;
        open_in(window, path_);
        if (edited) window.rotate_image(90);
        const QImage edited_picture = shown(window);
        const QString elsewhere = other_dir_.filePath("other.png");
        auto record = std::make_shared<modal::MessageRecord>();
        modal::on_next_of<QMessageBox>([record, answer](QMessageBox* box) {
            record->seen = true;
            record->title = box->windowTitle();
            record->text = box->text();
            record->icon = box->icon();
            // No is what Return gives.
            QVERIFY(box->defaultButton() == static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
            if (answer == -1) QTest::keyClick(box, Qt::Key_Escape);
            else box->button(answer ? QMessageBox::StandardButton(answer) : QMessageBox::Yes)->click();
        });
        open_in(window, elsewhere);
        // A box is expected exactly when there is something unsaved, which in these rows is
        // exactly when the answer is not 0.
        QCOMPARE(record->seen, answer != 0);
        if (record->seen) {
            QCOMPARE(record->title, QStringLiteral("Close Image"));
            QCOMPARE(record->text, QStringLiteral("Close the current image? Any unsaved changes will be lost."));
            QCOMPARE(record->icon, QMessageBox::Question);
        }
        if (replaced) {
            QCOMPARE(*window.document.current_file_path, elsewhere);
            QCOMPARE(window.document.current_image->width(), 64);
            QVERIFY(!window.document.has_unsaved_changes && window.document.undo_stack.isEmpty());
            // A successful open moves last_directory to the new file's folder. A refused one
            // leaves it on dir_, and the title keeps the modified mark.
            QCOMPARE(window.last_directory, other_dir_.path());
        } else {
            // Everything as it was, the folder Open starts in included.
            QCOMPARE(*window.document.current_file_path, path_);
            QCOMPARE(shown(window), edited_picture);
            QVERIFY(window.document.has_unsaved_changes);
            QCOMPARE(window.document.undo_stack.size(), 1);
            QCOMPARE(window.last_directory, dir_.path());
            QVERIFY(shown_title(window).startsWith(QStringLiteral("marked.png* - ")));
        }
    }

    // Opening with an empty path must not raise the unsaved-changes question, and must leave the
    // edited document and its path unchanged.
    void cancelling_the_open_dialog_asks_nothing() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(90);
        auto question = modal::answer_message_box(QMessageBox::Yes);
        open_in(window, QString());
        QVERIFY(!question->seen);
        QCOMPARE(*window.document.current_file_path, path_);
        QVERIFY(window.document.has_unsaved_changes);
    }

    // The flag after each step: set exactly when the picture differs from
    // what the file holds. "close" checks that Close Image asks accordingly.
    void unsaved_flag_follows_the_file_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<bool>>("flags");
        QTest::newRow("edit, undo back to the opened picture")
            << QStringList{"rotate", "undo", "redo", "undo"} << QList<bool>{true, false, true, false};
        QTest::newRow("save, undo, redo")
            << QStringList{"rotate", "save", "undo", "redo", "undo", "undo"}
            << QList<bool>{true, false, true, false, true, true};
        QTest::newRow("edit after undo past the save")
            << QStringList{"rotate", "rotate", "save", "undo", "flip", "undo", "undo", "redo", "redo"}
            << QList<bool>{true, true, false, true, true, true, true, true, true};
        QTest::newRow("save on a redone state")
            << QStringList{"rotate", "flip", "undo", "undo", "redo", "save", "undo", "redo", "redo"}
            << QList<bool>{true, true, true, false, true, false, true, false, true};
        QTest::newRow("metadata-only change, then undo")
            << QStringList{"save", "dpi", "undo", "redo"} << QList<bool>{false, true, false, true};
    }

    void unsaved_flag_follows_the_file() {
        QFETCH(QStringList, steps);
        QFETCH(QList<bool>, flags);
        // The test works on its own copy, so the save steps do not change marked.png, which the
        // other tests still read.
        QTemporaryDir work;
        const QString file = work.filePath("marked.png");
        QVERIFY(QFile::copy(path_, file));
        Quorvane window;
        open_in(window, file);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps.at(i);
            if (step == QLatin1String("rotate")) window.rotate_image(90);
            else if (step == QLatin1String("flip")) window.flip_image("vertical");
            else if (step == QLatin1String("undo")) window.undo();
            else if (step == QLatin1String("redo")) window.redo();
            else if (step == QLatin1String("save")) window.save_image();
            else if (step == QLatin1String("dpi")) {
                // The handler sets 144 on the dialog's x field and accepts. That gives a change to
                // metadata only, and it must still count as unsaved.
                modal::on_next_of<DPIDialog>([](DPIDialog* dialog) {
                    dialog->dpi_x_spin->setValue(144);
                    dialog->accept();
                });
                window.change_dpi();
            }
            QVERIFY2(window.document.has_unsaved_changes == flags.at(i),
                     qPrintable(QStringLiteral("after step %1 (%2)").arg(i + 1).arg(step)));
            // The title shows the flag: Qt's modified mark after the name.
            QCOMPARE(window.isWindowModified(), flags.at(i));
            // The window title follows the flag, and the title test checks it after every step.
            QCOMPARE(shown_title(window), flags.at(i) ? QStringLiteral("marked.png* - Quorvane - Tallowmere")
                                                      : QStringLiteral("marked.png - Quorvane - Tallowmere"));
        }
        // Close asks only when the last step left the flag set. Answering No then keeps the image,
        // so the image stays exactly when the flag was set.
        auto question = modal::answer_message_box(QMessageBox::No);
        window.close_image();
        QCOMPARE(question->seen, flags.last());
        QCOMPARE(!window.document.current_image, !flags.last());
    }

    // Trimming either stack keeps the marker on the state the file holds,
    // or gives it up when that very state is dropped.
    void dropping_old_entries_keeps_the_marker_right_data() {
        // Each row chooses which stack is trimmed and whether the entry dropped is the file's
        // state or some other state.
        QTest::addColumn<bool>("from_undo");
        QTest::addColumn<bool>("file_state_dropped");
        QTest::newRow("undo side, another state") << true << false;
        QTest::newRow("undo side, the file's state") << true << true;
        QTest::newRow("redo side, another state") << false << false;
        QTest::newRow("redo side, the file's state") << false << true;
    }

    void dropping_old_entries_keeps_the_marker_right() {
        QFETCH(bool, from_undo);
        QFETCH(bool, file_state_dropped);
        Quorvane window;
        open_in(window, path_);
        // States 0 to 3; the file holds state 0 when the dropped entry is
        // to be the file's, else state 1 (saved there without writing).
        for (int i = 0; i < 3; ++i) window.rotate_image(90);
        // States are numbered by how many quarter turns they contain. After three turns the undo
        // stack holds 3, and undoing until its size equals file_state puts the document on that
        // state. For example, redo side with the file's state gives 3, so the loop does nothing
        // and state 3 is marked clean.
        const int file_state = from_undo ? (file_state_dropped ? 0 : 1) : (file_state_dropped ? 3 : 1);
        while (window.document.undo_stack.size() > file_state) window.undo();
        // mark_clean records the current state as the file's without writing anything to disk.
        window.mark_clean();
        // Undo side: stand at state 3, drop state 0. Redo side: stand at
        // state 0, drop state 3.
        const int stand = from_undo ? 3 : 0;
        while (window.document.undo_stack.size() < stand) window.redo();
        while (window.document.undo_stack.size() > stand) window.undo();
        // The flag must be clear exactly when the document stands on the state that was marked
        // clean.
        QVERIFY(window.document.has_unsaved_changes == (stand != file_state));
        // On the undo side the oldest entry is state 0, and on the redo side it is state 3, so two
        // stored states are left besides the current one.
        QVERIFY(from_undo ? window.drop_oldest_undo() : window.drop_oldest_redo());
        QCOMPARE(window.document.undo_stack.size() + window.document.redo_stack.size(), 2);
        // Walk through every state left; the flag is clear only on the
        // file's state, if it is still there.
        int clean_seen = 0;
        // The flag is read before each step. Undo side: states 3, 2 and 1 are visited; redo side:
        // states 0, 1 and 2. The state marked clean among them must show as clean exactly once, or
        // never if it was the one dropped.
        for (int step = 0; step < 3; ++step) {
            if (!window.document.has_unsaved_changes) ++clean_seen;
            if (from_undo) window.undo();
            else window.redo();
        }
        QCOMPARE(clean_seen, file_state_dropped ? 0 : 1);
        // The walk has used up the trimmed stack, so a second drop finds nothing and has to report
        // false.
        QVERIFY(!(from_undo ? window.drop_oldest_undo() : window.drop_oldest_redo()));
    }

    // Twenty-one half turns against a limit of 20 drop the opened state. The even states have the
    // same pixels as the file but must still count as unsaved, because cleanness follows the
    // recorded state and not a comparison of pixels.
    void the_bound_drops_the_file_state_for_good() {
        Quorvane window;
        open_in(window, path_);
        for (int i = 0; i < 21; ++i) window.rotate_image(180);
        while (!window.document.undo_stack.isEmpty()) {
            window.undo();
            QVERIFY(window.document.has_unsaved_changes);
        }
    }

    // An edit whose imaging call fails changes nothing: no snapshot, the
    // redo states kept, the flag as it was.
    void a_failed_edit_leaves_document_and_history_data() {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unchanged document") << false;
        QTest::newRow("edited document") << true;
    }

    // Edited: undo one of two turns, which leaves one redo state. Unedited: undo both, which
    // leaves the opened state and two redo states.
    void a_failed_edit_leaves_document_and_history() {
        QFETCH(bool, edited);
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(90);
        window.rotate_image(90);
        window.undo();
        if (!edited) window.undo();
        const qsizetype undo_before = window.document.undo_stack.size();
        const QImage before = shown(window);
        // An unchanged cacheKey shows that the failed rotation did not replace the pixmap, not
        // just that it drew the same pixels.
        const qint64 pixmap_key = window.document.current_pixmap.cacheKey();
        auto error = modal::answer_message_box(QMessageBox::Ok);
        window.rotate_image(45);
        QVERIFY(error->seen);
        QCOMPARE(error->title, QStringLiteral("Error"));
        QVERIFY(error->text.startsWith(QStringLiteral("Failed to rotate image:\n")));
        QCOMPARE(window.document.undo_stack.size(), undo_before);
        QCOMPARE(window.document.redo_stack.size(), edited ? 1 : 2);
        QCOMPARE(window.document.has_unsaved_changes, edited);
        QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap_key);
        QCOMPARE(shown(window), before);
        // The redo states are all still there.
        window.redo();
        window.redo();
        if (!edited) QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Redo"));
        QCOMPARE(window.document.current_image->width(), 300);
    }

    // Calls the rotation function directly: an angle that is not a multiple of 90 has to throw and
    // not return a picture.
    void unknown_rotation_is_refused() {
        const RasterImage image = raster_from_qimage(marked_picture());
        QVERIFY_THROWS_EXCEPTION(std::exception, rotate_quarter_turns(image, 45));
    }

private:
    // Holds marked.png, pattern.png and the broken file for the whole run.
    QTemporaryDir dir_;
    // A second folder, so that a successful open visibly changes last_directory.
    QTemporaryDir other_dir_;
    // Path of the 300 × 200 marked picture that most tests open.
    QString path_;
};

QTEST_MAIN(HistoryTest)
#include "test_history.moc"
