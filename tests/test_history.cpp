// Undo/redo snapshots and the exact rotations and mirrors.

#include "app/Quorvane.h"
#include "imaging/QtImageBridge.h"
#include "imaging/Transforms.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QPointF>
#include <QStatusBar>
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

QPoint find_mark(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == MARK) return {x, y};
        }
    }
    return {-1, -1};
}

QImage shown(const Quorvane& window) { return window.current_pixmap.toImage().convertToFormat(QImage::Format_RGB888); }

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { modal::cancel_pending(); }

    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("marked.png");
        fixtures::write_qimage(path_, marked_picture(), "png");
        fixtures::write_vips(dir_.filePath("pattern.png"), 64, 48, 3);
    }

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
        const int degrees = edit.toInt(&is_angle);
        if (is_angle) window.rotate_image(degrees);
        else window.flip_image(edit);
        QCOMPARE(QSize(window.current_image->width(), window.current_image->height()), size);
        QCOMPARE(window.current_pixmap.size(), size);
        QCOMPARE(find_mark(shown(window)), mark);
        QCOMPARE(window.status_bar->currentMessage(), message);
        QCOMPARE(window.undo_stack.size(), 1);
        QVERIFY(window.has_unsaved_changes);
        QCOMPARE(window.current_image->format().value_or(QString()), QStringLiteral("PNG"));
    }

    void full_cycles_give_back_the_same_pixels() {
        Quorvane window;
        open_in(window, dir_.filePath("pattern.png"));
        const QImage original = shown(window);
        for (int i = 0; i < 4; ++i) window.rotate_image(90);
        QCOMPARE(shown(window), original);
        QCOMPARE(window.undo_stack.size(), 4);
        window.flip_image("horizontal");
        QVERIFY(shown(window) != original);
        window.flip_image("horizontal");
        QCOMPARE(shown(window), original);
        window.flip_image("vertical");
        window.flip_image("vertical");
        QCOMPARE(shown(window), original);
    }

    void history_is_bounded_to_twenty() {
        Quorvane window;
        open_in(window, path_);
        for (int i = 0; i < 25; ++i) window.rotate_image(90);
        QCOMPARE(window.undo_stack.size(), 20);
        for (int i = 0; i < 20; ++i) {
            window.undo();
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Undo"));
        }
        QCOMPARE(window.redo_stack.size(), 20);
        window.undo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Nothing to undo"));
        // 25 quarter turns from the start, 20 undone: 5 turns, an odd count.
        QCOMPARE(window.current_image->width(), 200);
        QCOMPARE(window.undo_stack.size() + window.redo_stack.size(), 20);
    }

    void a_new_edit_empties_redo() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(90);
        window.rotate_image(90);
        window.undo();
        QCOMPARE(window.redo_stack.size(), 1);
        window.flip_image("vertical");
        QVERIFY(window.redo_stack.isEmpty());
        window.redo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Nothing to redo"));
    }

    void undo_and_redo_restore_pixels_and_metadata() {
        Quorvane window;
        open_in(window, path_);
        window.current_image->set_dpi(Resolution{150, 150});
        const QImage before = shown(window);
        window.rotate_image(-90);
        // A later metadata change of the current image must not reach the snapshot.
        window.current_image->set_dpi(Resolution{600, 600});
        window.current_image->metadata().insert("compression", "lzw");
        window.undo();
        QCOMPARE(shown(window), before);
        QCOMPARE(window.current_image->dpi()->x, 150.0);
        QVERIFY(!window.current_image->metadata().contains("compression"));
        QVERIFY(window.status_bar->currentMessage().isEmpty() ||
                window.status_bar->currentMessage() == QStringLiteral("Undo"));
        window.redo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Redo"));
        QCOMPARE(window.current_image->width(), 200);
        QCOMPARE(window.current_image->dpi()->x, 600.0);
        QCOMPARE(window.current_image->metadata().value("compression").toString(), QStringLiteral("lzw"));
        QCOMPARE(*window.current_file_path, path_);
        QVERIFY(window.has_unsaved_changes);
    }

    void snapshots_share_pixels() {
        Quorvane window;
        open_in(window, path_);
        window.save_to_history();
        QVERIFY(window.undo_stack.last().shares_pixels_with(*window.current_image));
        // An edit makes new pixels and leaves the snapshot's alone.
        window.flip_image("horizontal");
        QVERIFY(!window.undo_stack.last().shares_pixels_with(*window.current_image));
        QVERIFY(window.undo_stack.last().shares_pixels_with(window.undo_stack.first()));
    }

    void edits_without_image_warn_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("undo") << 0;
        QTest::newRow("redo") << 1;
        QTest::newRow("rotate") << 2;
        QTest::newRow("flip") << 3;
    }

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
        QVERIFY(window.undo_stack.isEmpty() && !window.has_unsaved_changes);
    }

    void confirmation_expires_and_leaves_the_line_empty() {
        Quorvane window;
        open_in(window, path_);
        window.rotate_image(-90);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Rotated -90°"));
        QTRY_VERIFY_WITH_TIMEOUT(window.status_bar->currentMessage().isEmpty(), 6000);
        window.undo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Undo"));
        QTRY_VERIFY_WITH_TIMEOUT(window.status_bar->currentMessage().isEmpty(), 5000);
    }

    void close_after_an_edit_asks() {
        Quorvane window;
        open_in(window, path_);
        window.flip_image("vertical");
        auto record = modal::answer_message_box(QMessageBox::Yes);
        window.close_image();
        QVERIFY(record->seen);
        QVERIFY(!window.current_image);
    }

    void unknown_rotation_is_refused() {
        const RasterImage image = raster_from_qimage(marked_picture());
        QVERIFY_THROWS_EXCEPTION(std::exception, rotate_quarter_turns(image, 45));
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

QTEST_MAIN(HistoryTest)
#include "test_history.moc"
