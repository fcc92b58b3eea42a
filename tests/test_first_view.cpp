// The first view of a large photo, through the real window over generated
// files: its reduced picture shows at once at the full picture's fit, the
// full picture then takes its place with nothing moving; a full decode that
// fails brings back what was shown before; commands wait for the full
// picture; the next step or open gives the decode up.

#include "app/Quorvane.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/ImageView.h"
#include "view/ViewFit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

namespace {

// Far larger than the window on every side.
const QSize PHOTO(4000, 3000);

void write_photo(const QString& path, QSize size = PHOTO) { fixtures::write_vips(path, size.width(), size.height(), 3); }

// The photo with its scan data cut short: its first rows, and the reduced
// picture made of them, still read; the full decode does not.
void write_truncated_photo(const QString& path) {
    write_photo(path);
    QByteArray bytes = fixtures::read_bytes(path);
    bytes.truncate(bytes.size() / 2);
    fixtures::write_bytes(path, bytes);
}

QString name_of(const Quorvane& window) {
    return window.document.current_file_path ? QFileInfo(*window.document.current_file_path).fileName() : QString();
}

// The window's view as it was at one moment.
struct ViewState {
    QSize picture;
    QSize shown;
    double zoom = 0;
    bool fitted = false;
    QPoint scroll;

    bool operator==(const ViewState& other) const {
        return picture == other.picture && shown == other.shown && zoom == other.zoom && fitted == other.fitted &&
               scroll == other.scroll;
    }
};

ViewState view_of(const Quorvane& window) {
    return ViewState{window.image_label->picture_size(), window.image_label->shown_size(), window.image_label->zoom(),
                     window.image_label->is_fitted(),
                     QPoint(window.scroll_area->horizontalScrollBar()->value(),
                            window.scroll_area->verticalScrollBar()->value())};
}

char* describe(const ViewState& state) {
    return QTest::toString(QStringLiteral("picture %1x%2 shown %3x%4 zoom %5 fitted %6 scroll %7,%8")
                               .arg(state.picture.width())
                               .arg(state.picture.height())
                               .arg(state.shown.width())
                               .arg(state.shown.height())
                               .arg(state.zoom)
                               .arg(state.fitted)
                               .arg(state.scroll.x())
                               .arg(state.scroll.y()));
}

bool full_picture_in(const Quorvane& window) { return window.document.current_image && !window.image_label->is_stand_in(); }

}  // namespace

namespace QTest {
template <>
char* toString(const ViewState& state) {
    return describe(state);
}
}  // namespace QTest

class FirstViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        window_ = std::make_unique<Quorvane>();
        window_->resize(1000, 800);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        modal::cancel_pending();
        window_.reset();
        folder_.reset();
    }

    // Each row: the view the preview is left in before the full picture comes.
    void the_full_picture_replaces_the_preview_in_place_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("view");
        QTest::newRow("JPEG fitted") << "big.jpg" << "fitted";
        QTest::newRow("JPEG zoomed in and scrolled") << "big.jpg" << "zoomed";
        QTest::newRow("JPEG in a resized window") << "big.jpg" << "resized";
        QTest::newRow("WebP fitted") << "big.webp" << "fitted";
    }

    void the_full_picture_replaces_the_preview_in_place() {
        QFETCH(QString, name);
        QFETCH(QString, view);
        Quorvane& window = *window_;
        const QString path = QDir(folder_->path()).filePath(name);
        write_photo(path);
        open_in(window, path);
        // The preview stands for the full picture: its size, its fit.
        QVERIFY(window.image_label->is_stand_in());
        QVERIFY(!window.document.current_image);
        QCOMPARE(window.image_label->picture_size(), PHOTO);
        QVERIFY(window.image_label->is_fitted());
        QVERIFY(window.image_label->shown_size().width() < window.scroll_area->width());
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY(!window.status_bar->currentMessage().contains(" | "));
        if (view == "zoomed") {
            window.actual_size();
            window.scroll_area->horizontalScrollBar()->setValue(700);
            window.scroll_area->verticalScrollBar()->setValue(500);
            QCOMPARE(window.image_label->zoom(), 1.0);
        } else if (view == "resized") {
            window.fit_to_window_action->setChecked(true);
            window.resize(700, 600);
            QTRY_VERIFY(window.image_label->shown_size().width() < 700 * 0.9 + 1);
        }
        QVERIFY(window.image_label->is_stand_in());
        const ViewState before = view_of(window);

        QTRY_VERIFY_WITH_TIMEOUT(full_picture_in(window), 20'000);
        QCOMPARE(view_of(window), before);
        QCOMPARE(name_of(window), name);
        QCOMPARE(window.document.current_pixmap.size(), PHOTO);
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), PHOTO);
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY2(window.status_bar->currentMessage().startsWith(name + " | "),
                 qPrintable(window.status_bar->currentMessage()));
    }

    // The first view comes fitted and stays so through resizes, the
    // reduced picture and then the full one, as any fit does.
    void the_first_view_stays_fitted_through_resizes() {
        Quorvane& window = *window_;
        const QString path = QDir(folder_->path()).filePath("big.jpg");
        write_photo(path);
        open_in(window, path);
        QVERIFY(window.image_label->is_stand_in());
        QVERIFY(window.fit_to_window_action->isChecked());
        const QSize first_area = window.scroll_area->size();
        window.resize(850, 650);
        QTRY_VERIFY(window.scroll_area->size() != first_area);
        QTRY_COMPARE(window.image_label->shown_size(), view_fit_size(PHOTO, window.scroll_area->size(), false));
        QVERIFY(window.image_label->is_stand_in());

        QTRY_VERIFY_WITH_TIMEOUT(full_picture_in(window), 20'000);
        QVERIFY(window.fit_to_window_action->isChecked());
        const QSize second_area = window.scroll_area->size();
        window.resize(1200, 900);
        QTRY_VERIFY(window.scroll_area->size() != second_area);
        QTRY_COMPARE(window.image_label->shown_size(), view_fit_size(PHOTO, window.scroll_area->size(), false));
        QVERIFY(window.zoom_label->text().startsWith(QLatin1String("Fit (")));
    }

    // Each row: a file that opens in one go, as before: a photo no larger
    // than the window, a large picture of a format without a quick reduced
    // decode.
    void other_files_open_at_once_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("photo within the window") << "small.jpg" << QSize(300, 200);
        QTest::newRow("large PNG") << "large.png" << PHOTO;
        // libvips writes no preview into the file: the full decode is all there is.
        QTest::newRow("large AVIF without a preview") << "large.avif" << QSize(2400, 1800);
    }

    void other_files_open_at_once() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = QDir(folder_->path()).filePath(name);
        if (name.endsWith(".avif")) {
            fixtures::write_vips(path, size.width(), size.height(), 3, QStringLiteral("[compression=av1,effort=0]"));
        } else {
            write_photo(path, size);
        }
        open_in(*window_, path);
        QVERIFY(!window_->image_label->is_stand_in());
        QCOMPARE(name_of(*window_), name);
        QCOMPARE(window_->document.current_pixmap.size(), size);
    }

    // The full decode fails after the preview showed: the edited picture
    // before it comes back with its history and status, and the error box
    // says why; nothing of the failed file stays.
    void a_failed_full_decode_brings_back_what_was_shown() {
        Quorvane& window = *window_;
        write_photo(file("before.png"), QSize(200, 100));
        write_truncated_photo(file("broken.jpg"));
        open_in(window, file("before.png"));
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);
        window.zoom_in();
        window.zoom_in();
        const ViewState view = view_of(window);
        QVERIFY(!view.fitted);
        const QString title = window.windowTitle();

        auto discard = modal::answer_message_box(QMessageBox::Yes);
        open_in(window, file("broken.jpg"));
        QVERIFY(discard->seen);
        QVERIFY(window.image_label->is_stand_in());
        auto error = modal::answer_message_box(QMessageBox::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(error->seen, 20'000);
        QCOMPARE(error->title, QStringLiteral("Error"));
        QVERIFY2(error->text.startsWith("Failed to open image:\n"), qPrintable(error->text));
        QVERIFY(!window.image_label->is_stand_in());
        QCOMPARE(name_of(window), QStringLiteral("before.png"));
        QCOMPARE(view_of(window), view);
        QCOMPARE(window.document.current_pixmap.size(), QSize(100, 200));
        QCOMPARE(window.document.undo_stack.size(), qsizetype(1));
        QVERIFY(window.document.has_unsaved_changes);
        QVERIFY2(window.status_bar->currentMessage().startsWith("before.png | 100x200 | "),
                 qPrintable(window.status_bar->currentMessage()));
        QCOMPARE(window.windowTitle(), title);
        window.undo();
        QCOMPARE(window.document.current_pixmap.size(), QSize(200, 100));
        QVERIFY(!window.document.has_unsaved_changes);
    }

    // Each row: a command given while the full decode runs, the size of
    // the picture it leaves, and whether that is an edit.
    void a_command_waits_for_the_full_picture_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QSize>("result");
        QTest::addColumn<bool>("edit");
        QTest::newRow("rotate") << "rotate" << PHOTO.transposed() << true;
        QTest::newRow("flip") << "flip" << PHOTO << true;
        QTest::newRow("save as") << "save as" << PHOTO << false;
    }

    void a_command_waits_for_the_full_picture() {
        QFETCH(QString, command);
        QFETCH(QSize, result);
        QFETCH(bool, edit);
        Quorvane& window = *window_;
        write_photo(file("big.jpg"));
        open_in(window, file("big.jpg"));
        QVERIFY(window.image_label->is_stand_in());
        if (command == "rotate") {
            window.rotate_image(90);
        } else if (command == "flip") {
            window.flip_image(QStringLiteral("horizontal"));
        } else {
            modal::answer_file_dialog(file("saved.png"));
            window.save_image_as();
        }
        // The command acted on the full picture.
        QVERIFY(!window.image_label->is_stand_in());
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), result);
        QCOMPARE(window.document.current_pixmap.size(), result);
        QCOMPARE(window.document.undo_stack.size(), qsizetype(edit ? 1 : 0));
        if (edit) QCOMPARE(window.document.undo_stack.first().image.width(), PHOTO.width());
        QCOMPARE(window.document.has_unsaved_changes, edit);
        if (command == "save as") {
            QCOMPARE(name_of(window), QStringLiteral("saved.png"));
            QCOMPARE(QImageReader(file("saved.png")).size(), PHOTO);
        } else {
            QCOMPARE(name_of(window), QStringLiteral("big.jpg"));
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // A command waiting for a full decode that fails is dropped.
    void a_command_waiting_for_a_failed_decode_is_dropped() {
        Quorvane& window = *window_;
        write_truncated_photo(file("broken.jpg"));
        open_in(window, file("broken.jpg"));
        QVERIFY(window.image_label->is_stand_in());
        auto error = modal::answer_message_box(QMessageBox::Ok);
        window.rotate_image(90);
        QVERIFY(error->seen);
        QVERIFY(!window.document.current_image);
        QVERIFY(!window.image_label->has_picture());
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
    }

    // Each row: how the next file comes while the full decode runs. The
    // decode is given up, the next file shows, and no error is said.
    void the_next_open_or_step_gives_the_decode_up_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("next image") << "step";
        QTest::newRow("file open") << "open";
    }

    void the_next_open_or_step_gives_the_decode_up() {
        QFETCH(QString, how);
        Quorvane& window = *window_;
        write_photo(file("1.jpg"));
        write_photo(file("2.jpg"), QSize(3000, 4000));
        open_in(window, file("1.jpg"));
        QVERIFY(window.image_label->is_stand_in());
        QVERIFY(window.status_bar->currentMessage().startsWith("Opening 1.jpg"));
        if (how == "step") window.next_image();
        else open_in(window, file("2.jpg"));
        QCOMPARE(window.image_label->picture_size(), QSize(3000, 4000));
        QTRY_VERIFY_WITH_TIMEOUT(full_picture_in(window), 20'000);
        QCOMPARE(name_of(window), QStringLiteral("2.jpg"));
        QCOMPARE(window.document.current_pixmap.size(), QSize(3000, 4000));
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY2(window.status_bar->currentMessage().startsWith("2.jpg | "),
                 qPrintable(window.status_bar->currentMessage()));
        // The first file's decode, given up, says nothing when it ends.
        QTest::qWait(200);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(name_of(window), QStringLiteral("2.jpg"));
    }

    // Each row: what replaces a first view opened over an edited picture.
    // The user agreed to lose the edits when that open began; giving it up
    // does not ask again.
    void giving_up_does_not_ask_about_the_picture_before_again_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("next image") << "step";
        QTest::newRow("file open") << "open";
        QTest::newRow("closing") << "close";
    }

    void giving_up_does_not_ask_about_the_picture_before_again() {
        QFETCH(QString, how);
        Quorvane& window = *window_;
        write_photo(file("before.png"), QSize(200, 100));
        write_photo(file("1.jpg"));
        write_photo(file("2.jpg"));
        open_in(window, file("before.png"));
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);
        auto discard = modal::answer_message_box(QMessageBox::Yes);
        open_in(window, file("1.jpg"));
        QVERIFY(discard->seen);
        QVERIFY(window.image_label->is_stand_in());

        auto again = modal::answer_message_box(QMessageBox::No);
        if (how == "step") window.next_image();
        else if (how == "open") open_in(window, file("2.jpg"));
        else QVERIFY(window.close());
        QVERIFY(!again->seen);
        if (how == "close") {
            QVERIFY(!window.isVisible());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(full_picture_in(window), 20'000);
        QCOMPARE(name_of(window), QStringLiteral("2.jpg"));
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY(window.document.undo_stack.isEmpty());
    }

    // Each row: the files of the folder, and what comes while the second
    // decodes (a step opens it from the first). That decode is given up
    // and the command acts as if it had come after it: a step goes on from
    // the file that was opening.
    void a_command_while_a_file_decodes_gives_the_decode_up_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        // A PNG decodes whole; a large JPEG first decodes reduced.
        QTest::newRow("next image, whole decode") << "png" << "next" << "3";
        QTest::newRow("next image, reduced decode") << "jpg" << "next" << "3";
        QTest::newRow("previous image, reduced decode") << "jpg" << "previous" << "1";
        QTest::newRow("file open, reduced decode") << "jpg" << "open" << "other";
    }

    void a_command_while_a_file_decodes_gives_the_decode_up() {
        QFETCH(QString, extension);
        QFETCH(QString, command);
        QFETCH(QString, shown);
        Quorvane& window = *window_;
        const QSize size = extension == "png" ? QSize(1200, 900) : PHOTO;
        for (const char* name : {"1", "2", "3", "other"}) {
            write_photo(file(qPrintable(QStringLiteral("%1.%2").arg(name, extension))), size);
        }
        open_in(window, file(qPrintable("1." + extension)));
        QTRY_VERIFY_WITH_TIMEOUT(full_picture_in(window), 20'000);

        bool given = false;
        const auto connection = connect(&window, &Quorvane::busy_changed, &window, [&](bool busy) {
            if (!busy || given) return;
            given = true;
            QTimer::singleShot(0, &window, [&] {
                if (command == "next") window.next_image();
                else if (command == "previous") window.previous_image();
                else open_in(window, file(qPrintable("other." + extension)));
            });
        });
        window.next_image();
        disconnect(connection);
        QVERIFY(given);
        const QString expected = QStringLiteral("%1.%2").arg(shown, extension);
        QTRY_COMPARE_WITH_TIMEOUT(name_of(window), expected, 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(full_picture_in(window), 20'000);
        QVERIFY2(window.status_bar->currentMessage().startsWith(expected + " | "),
                 qPrintable(window.status_bar->currentMessage()));
    }

    // Closing the window gives the decode up at once; nothing is said of it.
    void closing_gives_the_decode_up() {
        write_photo(file("big.jpg"));
        open_in(*window_, file("big.jpg"));
        QVERIFY(window_->image_label->is_stand_in());
        QVERIFY(window_->close());
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->document.current_image);
        QTest::qWait(100);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

private:
    QString file(const char* name) const { return QDir(folder_->path()).filePath(QString::fromLatin1(name)); }

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<Quorvane> window_;
};

QTEST_MAIN(FirstViewTest)
#include "test_first_view.moc"
