// File ▸ Save and File ▸ Save As on the main window, driven through the
// real file dialog and message boxes, and the encoder settings they pass.

#include "app/Quorvane.h"
#include "document/SaveOptions.h"
#include "imaging/ImageDecoder.h"
#include "imaging/Transforms.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/QtImageBridge.h"
#include "imaging/vips/VipsRuntime.h"
#include "info/ImageInfoDialog.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/StatusPaintLog.h"
#include "support/TmpfsMount.h"
#include "support/ShownTitle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>
#include <vips/vips8>

namespace {

// The exact list of filters the Save As dialog must offer, in order, joined with ";;" as the
// handler joins nameFilters().
const QString SAVE_FILTER = QStringLiteral(
    "PNG (*.png);;JPEG (*.jpg *.jpeg);;GIF (*.gif);;BMP (*.bmp);;TIFF (*.tiff *.tif);;ICO (*.ico);;"
    "ICNS (*.icns);;WebP (*.webp);;All Files (*.*)");

// What the Save As dialog showed before it was answered.
struct DialogSeen {
    // Set by the handler, so a test can tell that the dialog never came from one that was
    // answered.
    bool seen = false;
    QString caption;
    // The dialog's first selected file before the answer is given, that is, the name it suggested.
    // It stays empty when nothing is selected.
    QString suggested;
    // The dialog's name filters joined with ";;" for comparison with SAVE_FILTER.
    QString filter;
};

// Answers the next file dialog with `path` after noting what it offered, and
// the message box that may follow it with OK (recording whether one came).
// Both are queued before the command runs, because it blocks in exec();
// cleanup() drops whichever answer a test did not use.
struct SaveAsAnswers {
    // Starts with a fresh record so the handler always has somewhere to write.
    std::shared_ptr<DialogSeen> dialog = std::make_shared<DialogSeen>();
    // The record of the message box that may follow. Seen means the save failed, or that some
    // other box came.
    std::shared_ptr<modal::MessageRecord> box;
};

SaveAsAnswers answer_save_as(const QString& path) {
    SaveAsAnswers answers;
    // The path is captured by value because the handler runs later, inside the command's exec().
    modal::on_next_of<QFileDialog>([path, dialog = answers.dialog](QFileDialog* file_dialog) {
        dialog->seen = true;
        dialog->caption = file_dialog->windowTitle();
        dialog->suggested = file_dialog->selectedFiles().value(0);
        dialog->filter = file_dialog->nameFilters().join(QStringLiteral(";;"));
        // The offered values are recorded before selectFile replaces the suggestion with the
        // answer.
        file_dialog->selectFile(path);
        static_cast<QDialog*>(file_dialog)->accept();
    });
    // Queued together with the file dialog answer. If no box comes, cleanup() discards the answer,
    // and box->seen stays false.
    answers.box = modal::answer_message_box(QMessageBox::Ok);
    return answers;
}

// Opens through the real Open command and its file dialog. qFatal stops the whole run when the
// document did not take the path, so no check runs on the wrong file.
void open_in(Quorvane& window, const QString& path) {
    modal::answer_file_dialog(path);
    window.open_image();
    if (window.document.current_file_path != path) qFatal("could not open %s", qPrintable(path));
}

// Decodes the file as it now is on disk and returns its pixel size.
QSize size_of(const QString& path) {
    const RasterImage image = decode_image(path);
    return QSize(image.width(), image.height());
}

// The part of the shown title before the first " - ". That is the file name, plus a trailing '*'
// when there are unsaved changes.
QString title_file(const Quorvane& window) { return shown_title(window).section(QStringLiteral(" - "), 0, 0); }

}  // namespace

// init() gives every test a new temporary folder and a fresh photo.png, so files one test writes
// never reach another.
class TestSaveCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() {
        modal::cancel_pending();
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    void options_data();
    void options();
    void without_image_warns_data();
    void without_image_warns();
    void save_writes_the_opened_file();
    void save_without_path_runs_save_as();
    void save_as_then_save_writes_the_copy();
    void failed_save_reports_encoder_message_data();
    void failed_save_reports_encoder_message();
    void cancelled_save_as_changes_nothing();
    void initial_save_filter_is_the_files_type_data();
    void initial_save_filter_is_the_files_type();
    void save_as_offers_the_files_type_and_completes_a_bare_name_data();
    void save_as_offers_the_files_type_and_completes_a_bare_name();
    void save_on_full_disk_keeps_file_and_edits();
    void save_through_links_replaces_the_file_at_the_end_data();
    void save_through_links_replaces_the_file_at_the_end();
    void save_in_a_format_never_written_says_what_to_do_data();
    void save_in_a_format_never_written_says_what_to_do();
    void files_of_several_frames_data();
    void files_of_several_frames();
    void saving_over_several_frames_asks_first_data();
    void saving_over_several_frames_asks_first();
    void names_show_as_they_are_data();
    void names_show_as_they_are();
    void longest_names_are_saved_over_data();
    void longest_names_are_saved_over();

private:
    // Replaced on each init(); the unique_ptr deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
    QString photo_;  // 60 × 40 "RGB" PNG at 72 dpi
};

// The photo is written through QImage as a 60×40 pattern.
void TestSaveCommands::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    photo_ = dir_->filePath(QStringLiteral("photo.png"));
    fixtures::write_qimage(photo_, fixtures::pattern(60, 40), "png");
}

// quality 0 in a row means no quality is passed. Save gives JPEG 95 whatever the extension's
// spelling. WebP gets 95 only through Save As, while plain Save leaves the encoder's default. PNG
// and TIFF never get a quality. "a.jpg.png" takes only its last suffix, so it is treated as PNG.
void TestSaveCommands::options_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("save_as");
    QTest::addColumn<bool>("has_dpi");
    QTest::addColumn<int>("quality");  // 0: none passed

    QTest::newRow("save photo.JPG") << "/p/photo.JPG" << false << true << 95;
    QTest::newRow("save .jpeg") << "/p/a.jpeg" << false << false << 95;
    QTest::newRow("save .webp: encoder default") << "/p/a.webp" << false << true << 0;
    QTest::newRow("save as .webp") << "/p/a.webp" << true << true << 95;
    QTest::newRow("save as .WEBP") << "/p/a.WEBP" << true << false << 95;
    QTest::newRow("save as .jpg") << "/p/a.jpg" << true << false << 95;
    QTest::newRow("save .png") << "/p/a.png" << false << true << 0;
    QTest::newRow("save as .png") << "/p/a.png" << true << true << 0;
    QTest::newRow("save as .tif") << "/p/a.tif" << true << false << 0;
    QTest::newRow("jpg only as the suffix") << "/p/a.jpg.png" << true << false << 0;
}

void TestSaveCommands::options() {
    QFETCH(QString, path);
    QFETCH(bool, save_as);
    QFETCH(bool, has_dpi);
    QFETCH(int, quality);

    // A 4×4 image is enough, since only the options are checked. The DPI is set only for rows that
    // expect it.
    RasterImage image = raster_from_qimage(fixtures::pattern(4, 4));
    if (has_dpi) image.set_dpi(Resolution{300, 150});
    const EncodeOptions options = save_options(image, path, save_as);
    QCOMPARE(options.quality.value_or(0), quality);
    // The resolution is passed exactly when the image has one, and unchanged when it is.
    QCOMPARE(options.dpi.has_value(), has_dpi);
    if (has_dpi) QVERIFY(*options.dpi == (Resolution{300, 150}));
}

void TestSaveCommands::without_image_warns_data() {
    QTest::addColumn<bool>("save_as");
    QTest::newRow("Save") << false;
    QTest::newRow("Save As") << true;
}

void TestSaveCommands::without_image_warns() {
    QFETCH(bool, save_as);
    Quorvane window;
    const auto box = modal::answer_message_box(QMessageBox::Ok);
    // Both commands must give the same warning when no image is held.
    if (save_as) window.save_image_as();
    else window.save_image();
    // A file dialog in its place would have been closed unrecorded.
    QVERIFY(box->seen);
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->title, QStringLiteral("Warning"));
    QCOMPARE(box->text, QStringLiteral("No image to save"));
}

void TestSaveCommands::save_writes_the_opened_file() {
    Quorvane window;
    open_in(window, photo_);
    const QString title = window.windowTitle();
    // An edit: a quarter turn and a new resolution.
    RasterImage edited = rotate_quarter_turns(*window.document.current_image, 90);
    edited.set_dpi(Resolution{300, 300});
    window.document.current_image = edited;
    window.document.has_unsaved_changes = true;
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    // Success shows no box, so box->seen stays false.
    window.save_image();

    QVERIFY(!box->seen);
    const RasterImage written = decode_image(photo_);
    QCOMPARE(written.width(), 40);
    QCOMPARE(written.height(), 60);
    // The file must hold the edited pixels exactly, sample for sample.
    QVERIFY(pixel_samples(written) == pixel_samples(edited));
    QVERIFY(written.dpi().has_value());
    // The decoded resolution is compared after rounding to the nearest whole number, so only that
    // number is checked.
    QCOMPARE(std::nearbyint(written.dpi()->x), 300.0);
    QCOMPARE(std::nearbyint(written.dpi()->y), 300.0);
    QVERIFY(!window.document.has_unsaved_changes);
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: photo.png"));
    // The title was taken while there were no unsaved changes. Saving clears them and keeps the
    // path, so the title comes back equal.
    QCOMPARE(window.windowTitle(), title);
    QCOMPARE(window.document.current_file_path, photo_);
    QCOMPARE(window.document.current_image->format(), std::optional<QString>(QStringLiteral("PNG")));
}

void TestSaveCommands::save_without_path_runs_save_as() {
    Quorvane window;
    // An image with no file path and last_directory set: Save has nowhere to write, so it must run
    // Save As.
    window.document.current_image = raster_from_qimage(fixtures::pattern(30, 20));
    window.last_directory = dir_->path();
    window.document.has_unsaved_changes = true;
    const QString target = dir_->filePath(QStringLiteral("new.png"));
    const SaveAsAnswers answers = answer_save_as(target);

    window.save_image();

    QVERIFY(answers.dialog->seen);
    QVERIFY(!answers.box->seen);
    QCOMPARE(answers.dialog->caption, QStringLiteral("Save Image As"));
    // With no file, the suggestion is untitled.png in last_directory.
    QCOMPARE(answers.dialog->suggested, QDir(dir_->path()).filePath(QStringLiteral("untitled.png")));
    QCOMPARE(answers.dialog->filter, SAVE_FILTER);
    // The new file holds the 30-pixel-wide image, and the document now points at it.
    QCOMPARE(decode_image(target).width(), 30);
    QCOMPARE(window.document.current_file_path, target);
    QCOMPARE(title_file(window), QStringLiteral("new.png"));
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: new.png"));
    QVERIFY(!window.document.has_unsaved_changes);
}

void TestSaveCommands::save_as_then_save_writes_the_copy() {
    Quorvane window;
    open_in(window, photo_);
    const QByteArray original = fixtures::read_bytes(photo_);
    const QString copy = dir_->filePath(QStringLiteral("copy.png"));
    window.document.has_unsaved_changes = true;
    const SaveAsAnswers answers = answer_save_as(copy);

    window.save_image_as();

    QVERIFY(answers.dialog->seen);
    QVERIFY(!answers.box->seen);
    // With a file open, the dialog suggests the opened file's own path.
    QCOMPARE(answers.dialog->suggested, photo_);
    QVERIFY2(shown_title(window).startsWith(QStringLiteral("copy.png - ")), qPrintable(shown_title(window)));
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: copy.png"));
    QCOMPARE(window.document.current_file_path, copy);
    // Save As moves last_directory to the folder of the file it wrote.
    QCOMPARE(window.last_directory, QFileInfo(copy).absolutePath());
    QVERIFY(!window.document.has_unsaved_changes);
    QCOMPARE(decode_image(copy).width(), 60);

    // Save now goes to the copy; the file first opened stays as it was.
    window.document.current_image = rotate_quarter_turns(*window.document.current_image, 180);
    window.save_image();
    QVERIFY(pixel_samples(decode_image(copy)) == pixel_samples(*window.document.current_image));
    // Save now writes only to the copy. The first file's bytes must stay as they were.
    QCOMPARE(fixtures::read_bytes(photo_), original);
}

void TestSaveCommands::initial_save_filter_is_the_files_type_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("format");  // empty: none
    QTest::addColumn<QString>("expected");

    // The name's extension decides the filter first, ignoring case; a .gif holding PNG data gets
    // GIF. With no known extension the decoded type is used. A decoded type that is never written,
    // such as HEIF, or no type at all, gives PNG.
    QTest::newRow("jpg") << "/p/photo.jpg" << "JPEG" << "JPEG (*.jpg *.jpeg)";
    QTest::newRow("JPEG in capitals") << "/p/photo.JPEG" << "JPEG" << "JPEG (*.jpg *.jpeg)";
    QTest::newRow("tif") << "/p/scan.tif" << "TIFF" << "TIFF (*.tiff *.tif)";
    QTest::newRow("webp") << "/p/a.webp" << "WEBP" << "WebP (*.webp)";
    QTest::newRow("icns") << "/p/app.icns" << "ICNS" << "ICNS (*.icns)";
    QTest::newRow("the name beats the content") << "/p/odd.gif" << "PNG" << "GIF (*.gif)";
    QTest::newRow("no known extension: the decoded type") << "/p/shot.data" << "BMP" << "BMP (*.bmp)";
    QTest::newRow("a type never written: PNG") << "/p/photo.heic" << "HEIF" << "PNG (*.png)";
    QTest::newRow("nothing known: PNG") << "/p/noextension" << "" << "PNG (*.png)";
}

void TestSaveCommands::initial_save_filter_is_the_files_type() {
    QFETCH(QString, path);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // An empty format in a row stands for no decoded type.
    const std::optional<QString> decoded = format.isEmpty() ? std::nullopt : std::optional<QString>(format);
    QCOMPARE(initial_save_filter(path, decoded), expected);
    // Whatever is chosen must also be one of the filters the dialog offers.
    QVERIFY(save_name_filters().contains(expected));
}

void TestSaveCommands::save_as_offers_the_files_type_and_completes_a_bare_name_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content");  // the source's real format
    QTest::addColumn<QString>("offered");     // the type the list starts at
    QTest::addColumn<QString>("chosen");      // the type the user picks; empty keeps it
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("written_format");

    const QString jpeg = QStringLiteral("JPEG (*.jpg *.jpeg)");
    // Each row runs the dialog as a user would. A bare name takes the extension of the selected
    // filter, spelled as the filter's first pattern: TIFF gives .tiff and JPEG gives .jpg. "All
    // Files" falls back to the source file's own type. A typed extension is kept as typed. With
    // nothing typed, the suggestion is kept with its own spelling, as with photo.jpeg.
    QTest::newRow("JPEG, bare name") << "photo.jpg" << QByteArray("jpg") << jpeg << "" << "copy" << "copy.jpg"
                                     << "JPEG";
    QTest::newRow(".jpeg keeps its spelling in the suggestion")
        << "photo.jpeg" << QByteArray("jpg") << jpeg << "" << "" << "photo.jpeg" << "JPEG";
    QTest::newRow("PNG, bare name") << "photo.png" << QByteArray("png") << "PNG (*.png)" << "" << "copy"
                                    << "copy.png" << "PNG";
    QTest::newRow("BMP, bare name") << "photo.bmp" << QByteArray("bmp") << "BMP (*.bmp)" << "" << "copy"
                                    << "copy.bmp" << "BMP";
    QTest::newRow("JPEG content, unknown name") << "shot.data" << QByteArray("jpg") << jpeg << "" << "copy"
                                                << "copy.jpg" << "JPEG";
    QTest::newRow("TIFF picked, bare name") << "photo.jpg" << QByteArray("jpg") << jpeg << "TIFF (*.tiff *.tif)"
                                            << "copy" << "copy.tiff" << "TIFF";
    QTest::newRow("All Files picked: the file's own type")
        << "photo.jpg" << QByteArray("jpg") << jpeg << "All Files (*.*)" << "copy" << "copy.jpg" << "JPEG";
    QTest::newRow("a typed extension is kept") << "photo.jpg" << QByteArray("jpg") << jpeg << "" << "copy.png"
                                               << "copy.png" << "PNG";
}

// The user's way through the dialog: the type picked with the arrow keys in
// its list, the name typed over the suggestion, then Save.
void TestSaveCommands::save_as_offers_the_files_type_and_completes_a_bare_name() {
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, offered);
    QFETCH(QString, chosen);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, written_format);

    const QString source_path = dir_->filePath(source);
    // `content` names the format the fixture is really written in, so shot.data holds JPEG data.
    fixtures::write_qimage(source_path, fixtures::pattern(60, 40), content.constData());
    Quorvane window;
    open_in(window, source_path);
    window.document.has_unsaved_changes = true;
    auto seen = std::make_shared<DialogSeen>();
    modal::on_next_of<QFileDialog>([seen, chosen, typed](QFileDialog* dialog) {
        seen->seen = true;
        // The filter the dialog starts on, recorded before the type is changed.
        seen->filter = dialog->selectedNameFilter();
        seen->suggested = dialog->selectedFiles().value(0);
        if (!chosen.isEmpty()) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            // Each Down key moves one entry. The loop stops on the wanted text, or after as many
            // steps as the list has entries, so it always ends.
            for (int step = 0; step < types->count() && types->currentText() != chosen; ++step) {
                QTest::keyClick(types, Qt::Key_Down);
            }
        }
        if (!typed.isEmpty()) {
            // Typed into the name field with the keyboard's focus on it, where
            // the dialog follows the typing (and drops the suggested file).
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The window is activated and waited for, so the focus can move to the name field and
            // the key clicks go there.
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            name->setFocus(Qt::MouseFocusReason);
            // Selecting first makes the typed name replace the suggested one.
            name->selectAll();
            QTest::keyClicks(name, typed);
        }
        static_cast<QDialog*>(dialog)->accept();
    });
    // Saving over the suggested file asks first.
    const auto replace = modal::answer_message_box(QMessageBox::Yes);

    window.save_image_as();

    QVERIFY(seen->seen);
    QCOMPARE(seen->filter, offered);
    QCOMPARE(seen->suggested, source_path);
    const QString written_path = dir_->filePath(written);
    QCOMPARE(window.document.current_file_path.value_or(QString()), written_path);
    QVERIFY(!window.document.has_unsaved_changes);
    // The written file's real format is checked by decoding it, not from its name.
    QCOMPARE(decode_image(written_path).format(), written_format);
    QCOMPARE(replace->seen, written == source);
}

void TestSaveCommands::failed_save_reports_encoder_message_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");

    // Each row gives the encoder's message as it must appear after the command's prefix. An
    // unknown extension and an alpha image under a JPEG name both fail.
    QTest::newRow("Save As unknown extension") << "save as" << "picture.xyz" << "unknown file extension: .xyz";
    QTest::newRow("Save As alpha to JPEG") << "save as" << "flat.jpg" << "cannot write mode RGBA as JPEG";
    // A PNG with alpha under a JPEG name opens (by content) and Save then
    // asks the JPEG encoder for it.
    QTest::newRow("Save alpha to JPEG") << "save" << "alpha.jpg" << "cannot write mode RGBA as JPEG";
}

void TestSaveCommands::failed_save_reports_encoder_message() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QString, error);

    const QString path = dir_->filePath(target);
    // For Save, the file opened is the .jpg itself: alpha PNG data under a JPEG name. For Save As,
    // the source is alpha.png and the target is a new name.
    const QString source = command == QLatin1String("save") ? path : dir_->filePath(QStringLiteral("alpha.png"));
    fixtures::write_qimage(source, fixtures::pattern(20, 20, QImage::Format_ARGB32), "png");
    const QByteArray before = fixtures::read_bytes(source);
    Quorvane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    open_in(window, source);
    // Set to the home folder so the test can see whether the failed command moved it.
    window.last_directory = QDir::homePath();
    window.document.has_unsaved_changes = true;
    const QString title = window.windowTitle();
    const QString status = window.status_bar->currentMessage();
    // Records the status bar's paints from here on, so the test can check later that "Saving ..."
    // was shown under the wait cursor.
    const StatusPaintLog log(window.status_bar);
    // Someone else's override cursor: ours must come off exactly once.
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));

    std::shared_ptr<modal::MessageRecord> box;
    if (command == QLatin1String("save")) {
        box = modal::answer_message_box(QMessageBox::Ok);
        window.save_image();
    } else {
        const SaveAsAnswers answers = answer_save_as(path);
        window.save_image_as();
        QVERIFY(answers.dialog->seen);
        box = answers.box;
    }

    QVERIFY(box->seen);
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->title, QStringLiteral("Error"));
    // The encoder's text follows a fixed prefix and a newline, and the box shows it as plain text.
    QCOMPARE(box->text, QStringLiteral("Failed to save image:\n") + error);
    QCOMPARE(box->format, Qt::PlainText);
    // The document stays on the file it had, and so do its title and
    // summary; only the next file dialog opens in the chosen folder.
    QCOMPARE(window.document.current_file_path, source);
    QCOMPARE(window.windowTitle(), title);
    // A failed Save leaves last_directory at home. A failed Save As still moves it to the chosen
    // folder, while the document keeps its path.
    const QString folder = command == QLatin1String("save") ? QDir::homePath() : QFileInfo(path).absolutePath();
    QCOMPARE(window.last_directory, folder);
    QVERIFY(window.document.has_unsaved_changes);
    QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA"));
    QCOMPARE(fixtures::read_bytes(source), before);
    // A failed Save As must not leave a file under the new name.
    if (command != QLatin1String("save")) QVERIFY(!QFileInfo::exists(path));
    // The work was announced on screen under the wait cursor; afterwards
    // the cursor is down and the status line is as it was.
    QVERIFY(!log.busy_paints(QStringLiteral("Saving %1...").arg(QFileInfo(path).fileName())).isEmpty());
    // The cross cursor set before the command is back on top. The command removed only its own
    // cursor, once.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // The status line is back to what it showed before the command.
    QCOMPARE(window.status_bar->currentMessage(), status);

    // The next edit still names the file the document has, and Save writes
    // there, never the name that failed.
    if (command == QLatin1String("save")) return;
    // After a failed Save As the document still names alpha.png. A quarter turn marks it unsaved,
    // and Save writes back there; a 20×20 image keeps its size when turned.
    window.rotate_image(90);
    QCOMPARE(title_file(window), QFileInfo(source).fileName() + QLatin1Char('*'));
    const auto again = modal::answer_message_box(QMessageBox::Ok);
    window.save_image();
    QVERIFY(!again->seen);
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: alpha.png"));
    QCOMPARE(size_of(source), QSize(20, 20));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!window.document.has_unsaved_changes);
}

void TestSaveCommands::cancelled_save_as_changes_nothing() {
    Quorvane window;
    open_in(window, photo_);
    window.document.has_unsaved_changes = true;
    const QString title = window.windowTitle();
    const QString folder = window.last_directory;
    // An empty path answers the dialog as a cancel. No box may follow.
    modal::answer_file_dialog(QString());
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    window.save_image_as();

    QVERIFY(!box->seen);
    QCOMPARE(window.document.current_file_path, photo_);
    // A cancelled Save As leaves the path, the folder, the unsaved flag and the title unchanged.
    QCOMPARE(window.last_directory, folder);
    QVERIFY(window.document.has_unsaved_changes);
    QCOMPARE(window.windowTitle(), title);
}

// A small file on a full disk: the write fails inside the file system's
// last block, which once went unnoticed and emptied the file.
void TestSaveCommands::save_on_full_disk_keeps_file_and_edits() {
    const QString folder = dir_->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(folder));
    // A tmpfs mount of 64 KiB is mounted on the folder. Without the rights to mount it, the test
    // is skipped.
    TmpfsMount disk(folder, QByteArrayLiteral("size=64k"));
    if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
    const QString path = folder + QStringLiteral("/photo.png");
    fixtures::write_qimage(path, fixtures::pattern(150, 100), "png");
    const QByteArray before = fixtures::read_bytes(path);
    // More than the room left below, less than a write buffer.
    QVERIFY2(before.size() > 4096 && before.size() < 16384, qPrintable(QString::number(before.size())));
    Quorvane window;
    open_in(window, path);
    window.rotate_image(90);
    QVERIFY(window.document.has_unsaved_changes);
    // Fills the disk until only 4096 bytes remain, fewer than the file needs.
    QVERIFY(disk.fill_leaving(4096));

    const auto box = modal::answer_message_box(QMessageBox::Ok);
    window.save_image();

    QVERIFY(box->seen);
    QCOMPARE(box->icon, QMessageBox::Critical);
    // The failed write is reported with the system's own reason, and the document stays unsaved.
    QCOMPARE(box->text, QStringLiteral("Failed to save image:\ncannot write photo.png: No space left on device"));
    QVERIFY(window.document.has_unsaved_changes);
    QVERIFY(!window.status_bar->currentMessage().startsWith(QLatin1String("Saved:")));
    // The file on disk must be byte for byte what it was before the save.
    QCOMPARE(fixtures::read_bytes(path), before);
}

// Saving through link1 -> link2 -> sub/real.png must replace real.png and
// leave every link a link, whichever way the links are written.
void TestSaveCommands::save_through_links_replaces_the_file_at_the_end_data() {
    // Targets are written relative to the link's own folder, so "../sub/real.png" in other/
    // reaches sub/real.png. '@' stands for the root folder and is replaced before use, which makes
    // the last row's links absolute.
    QTest::addColumn<QStringList>("links");    // each link's name, first the one opened
    QTest::addColumn<QStringList>("targets");  // what each link says, as written
    QTest::newRow("one link") << QStringList{"link1.png"} << QStringList{"sub/real.png"};
    QTest::newRow("two links, relative") << QStringList{"link1.png", "link2.png"}
                                         << QStringList{"link2.png", "sub/real.png"};
    QTest::newRow("two links, the second in another folder")
        << QStringList{"link1.png", "other/link2.png"} << QStringList{"other/link2.png", "../sub/real.png"};
    QTest::newRow("three links, absolute") << QStringList{"a.png", "b.png", "c.png"}
                                           << QStringList{"@/b.png", "@/c.png", "@/sub/real.png"};
}

void TestSaveCommands::save_through_links_replaces_the_file_at_the_end() {
    QFETCH(QStringList, links);
    QFETCH(QStringList, targets);
    const QDir root(dir_->path());
    QVERIFY(root.mkpath(QStringLiteral("sub")) && root.mkpath(QStringLiteral("other")));
    const QString real = root.filePath(QStringLiteral("sub/real.png"));
    fixtures::write_qimage(real, fixtures::pattern(60, 40), "png");
    for (qsizetype i = 0; i < links.size(); ++i) {
        QString target = targets.at(i);
        target.replace(QLatin1Char('@'), root.path());
        // Each link is created pointing at its target text as written.
        QVERIFY(QFile::link(target, root.filePath(links.at(i))));
    }
    Quorvane window;
    open_in(window, root.filePath(links.first()));
    window.rotate_image(90);
    const auto box = modal::answer_message_box(QMessageBox::Ok);
    // The save goes through the link first opened. The status names that link, not the real file.
    window.save_image();
    QVERIFY(!box->seen);
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: %1").arg(links.first()));
    for (qsizetype i = 0; i < links.size(); ++i) {
        QString target = targets.at(i);
        target.replace(QLatin1Char('@'), root.path());
        const QFileInfo link(root.filePath(links.at(i)));
        QVERIFY2(link.isSymLink(), qPrintable(links.at(i) + " is no longer a link"));
        // Each link must still point where it did, with its target resolved against the link's own
        // folder.
        QCOMPARE(QFile::symLinkTarget(link.filePath()), QFileInfo(link.absolutePath(), target).absoluteFilePath());
    }
    // The real file receives the turned image, 40×60 from 60×40.
    QCOMPARE(size_of(real), QSize(40, 60));
    // No dot-file may be left in the root folder after the save, hidden or system ones included.
    QCOMPARE(root.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System), QStringList{});
}

// Save of a file the program reads but does not write names the way out,
// and leaves file and document as they were.
void TestSaveCommands::save_in_a_format_never_written_says_what_to_do_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    // Each row is a format the program can read but not write. The upper-case row checks that the
    // extension is matched without regard to case.
    QTest::newRow("PPM") << "picture.ppm" << "PPM";
    QTest::newRow("AVIF") << "picture.avif" << "AVIF";
    QTest::newRow("upper-case name") << "PICTURE.PPM" << "PPM";
}

void TestSaveCommands::save_in_a_format_never_written_says_what_to_do() {
    QFETCH(QString, name);
    QFETCH(QString, format);
    const QString path = dir_->filePath(name);
    // AVIF is written straight to its path with an AV1 compression option. PPM is written under
    // the fixed name w.ppm and then renamed to the row's name.
    const QString options = format == QLatin1String("AVIF") ? QStringLiteral("[compression=av1]") : QString();
    const QString written = format == QLatin1String("AVIF") ? path : dir_->filePath(QStringLiteral("w.ppm"));
    fixtures::write_vips(written, 30, 20, 3, options);
    if (written != path) QVERIFY(QFile::rename(written, path));
    const QByteArray before = fixtures::read_bytes(path);
    Quorvane window;
    open_in(window, path);
    window.rotate_image(90);
    const auto box = modal::answer_message_box(QMessageBox::Ok);
    // Save refuses before writing. The message names the format and points to the commands that
    // can choose another.
    window.save_image();
    QVERIFY(box->seen);
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->title, QStringLiteral("Error"));
    QCOMPARE(box->text, QStringLiteral("Failed to save image:\nQuorvane cannot write %1 files; use Save As or Convert "
                                       "Format to choose one it can write.")
                            .arg(format));
    // The refusal leaves the file, the unsaved flag and the document's path as they were.
    QCOMPARE(fixtures::read_bytes(path), before);
    QVERIFY(window.document.has_unsaved_changes);
    QCOMPARE(window.document.current_file_path, path);
}

namespace {

// A file of `frames` frames (pages) of 20 × 16, each a different grey, in
// the format the name gives; libvips stacks them into one tall image.
void write_frames(const QString& path, int frames) {
    // libvips must be running before VImage calls.
    ensure_vips_started();
    std::vector<vips::VImage> pages;
    // Frame i is black plus 40×i on three bands, so five frames are 0, 40, 80, 120 and 160, all
    // within an unsigned byte.
    for (int i = 0; i < frames; ++i) pages.push_back(vips::VImage::black(20, 16, vips::VImage::option()->set("bands", 3)) + 40 * i);
    // One image across means the frames are joined top to bottom, so five frames make one 20×80
    // image.
    vips::VImage stacked = vips::VImage::arrayjoin(pages, vips::VImage::option()->set("across", 1)).cast(VIPS_FORMAT_UCHAR);
    // The metadata is set on a new copy, so the joined image is left untouched. A page height of
    // 16 marks the frames within the tall image.
    stacked = stacked.copy();
    stacked.set(VIPS_META_PAGE_HEIGHT, 16);
    stacked.write_to_file(QFile::encodeName(path).constData());
}

// Answers the program's question about lost frames with `answer` (0: No)
// and records it; the file dialog's own "replace the existing file?"
// question on the way is answered Yes, as a user saving over it would.
void answer_frames_question(std::shared_ptr<modal::MessageRecord> question, std::shared_ptr<bool> default_no,
                            int answer) {
    // Boxes with another title are answered Yes, and the handler queues itself again first, so the
    // frames question that follows still finds it. Only the box titled "Save Image" is recorded
    // and answered with `answer`.
    modal::on_next_of<QMessageBox>([question, default_no, answer](QMessageBox* box) {
        if (box->windowTitle() != QLatin1String("Save Image")) {
            answer_frames_question(question, default_no, answer);
            box->button(QMessageBox::Yes)->click();
            return;
        }
        question->seen = true;
        question->title = box->windowTitle();
        question->text = box->text();
        question->icon = box->icon();
        question->format = box->textFormat();
        *default_no = box->defaultButton() == static_cast<QAbstractButton*>(box->button(QMessageBox::No));
        // A nonzero answer is cast back to a standard button; 0 presses No.
        box->button(answer ? QMessageBox::StandardButton(answer) : QMessageBox::No)->click();
    });
}

// How many frames or pages the file at `path` holds, as libvips reads it.
int frames_in(const QString& path) {
    forget_cached_loads();
    const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    // libvips sets the page count only when the file holds pages. A file without it counts as one
    // frame.
    return vips_image_get_typeof(image.get_image(), VIPS_META_N_PAGES) ? image.get_int(VIPS_META_N_PAGES) : 1;
}

}  // namespace

// Open holds every frame of such a file, and the information dialog counts
// them.
void TestSaveCommands::files_of_several_frames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("frames");
    QTest::newRow("GIF animation") << "anim.gif" << 5;
    QTest::newRow("WebP animation") << "anim.webp" << 5;
    QTest::newRow("TIFF pages") << "pages.tif" << 5;
    QTest::newRow("one-frame GIF") << "still.gif" << 1;
}

// The document holds every frame, but the shown image is one frame high: 16 pixels.
void TestSaveCommands::files_of_several_frames() {
    QFETCH(QString, name);
    QFETCH(int, frames);
    const QString path = dir_->filePath(name);
    write_frames(path, frames);
    QCOMPARE(frames_in(path), frames);
    Quorvane window;
    open_in(window, path);
    QCOMPARE(window.document.current_image->height(), 16);
    QCOMPARE(window.document.current_file_frames, frames);
    QCOMPARE(window.document.current_image->frame_count(), frames);
    // Holding them all is no news: the summary shows.
    QVERIFY(window.status_bar->currentMessage().startsWith(name + QStringLiteral(" | ")));
    auto rows = std::make_shared<QStringList>();
    // Each row of the information form is gathered as "label value". Every row is assumed to hold
    // a QLabel on both sides.
    modal::on_next_of<ImageInfoDialog>([rows](ImageInfoDialog* dialog) {
        const auto* form = dialog->findChild<QFormLayout*>();
        for (int row = 0; row < form->rowCount(); ++row) {
            const auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            const auto* value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            rows->append(label->text() + QLatin1Char(' ') + value->text());
        }
        dialog->accept();
    });
    window.show_image_info();
    // Exactly one "Frames:" row for several frames, and none for a single one.
    QCOMPARE(rows->filter(QStringLiteral("Frames:")),
             frames > 1 ? QStringList{QStringLiteral("Frames: %1").arg(frames)} : QStringList{});
    // The count is the file's, not the picture's: it does not travel into
    // the history.
    QVERIFY(!window.document.current_image->metadata().contains(QStringLiteral("frames")));
}

// Saving into a format of one picture asks first, whichever file it is;
// No leaves file and document alone. A format of frames keeps them all.
void TestSaveCommands::saving_over_several_frames_asks_first_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("command");  // "save", "save as same", "save as other"
    QTest::addColumn<QString>("other");    // the file Save As writes
    QTest::addColumn<int>("answer");       // 0: no question expected
    // Plain Save of each multi-frame format keeps every frame and asks nothing. Save As another
    // GIF, or onto the same file, also asks nothing. Save As PNG or JPEG keeps one frame, so it
    // asks; No must change nothing.
    for (const char* name : {"anim.gif", "anim.webp", "pages.tif"}) {
        QTest::addRow("%s, Save", name) << name << "save" << "" << 0;
    }
    QTest::newRow("Save As onto the same file") << "anim.gif" << "save as same" << "" << 0;
    QTest::newRow("Save As another GIF") << "anim.gif" << "save as other" << "copy.gif" << 0;
    QTest::newRow("Save As a PNG, No") << "anim.gif" << "save as other" << "copy.png" << int(QMessageBox::No);
    QTest::newRow("Save As a PNG, Yes") << "anim.gif" << "save as other" << "copy.png" << int(QMessageBox::Yes);
    QTest::newRow("Save As a JPEG, Yes") << "pages.tif" << "save as other" << "copy.jpg" << int(QMessageBox::Yes);
}

void TestSaveCommands::saving_over_several_frames_asks_first() {
    QFETCH(QString, name);
    QFETCH(QString, command);
    QFETCH(QString, other);
    QFETCH(int, answer);
    const QString path = dir_->filePath(name);
    write_frames(path, 5);
    const QString other_path = dir_->filePath(other);
    // Removed so the check that the file does not exist means something.
    QFile::remove(other_path);
    const QByteArray before = fixtures::read_bytes(path);
    Quorvane window;
    open_in(window, path);
    // A quarter turn makes each 20×16 frame 16×20 and marks the document unsaved.
    window.rotate_image(90);

    auto question = std::make_shared<modal::MessageRecord>();
    auto default_no = std::make_shared<bool>(false);
    // Queued before the command, because the question comes inside save_image() or
    // save_image_as().
    answer_frames_question(question, default_no, answer);

    if (command == QLatin1String("save")) {
        window.save_image();
    } else {
        modal::answer_file_dialog(command == QLatin1String("save as same") ? path : other_path);
        window.save_image_as();
    }

    QCOMPARE(question->seen, answer != 0);
    if (question->seen) {
        QCOMPARE(question->title, QStringLiteral("Save Image"));
        QCOMPARE(question->text, QStringLiteral("%1 holds 5 frames. Saving keeps only the one shown; the others will "
                                                "be lost. Save anyway?")
                                     .arg(name));
        QCOMPARE(question->icon, QMessageBox::Warning);
        // No must be the default button.
        QVERIFY(*default_no);
    }
    if (answer == QMessageBox::No) {
        QCOMPARE(fixtures::read_bytes(path), before);
        QVERIFY(!QFile::exists(other_path));
        QVERIFY(window.document.has_unsaved_changes);
        QCOMPARE(window.document.current_file_path, path);
        QCOMPARE(window.document.current_file_frames, 5);
        QCOMPARE(window.document.current_image->frame_count(), 5);
        return;
    }
    const QString written = command == QLatin1String("save as other") ? other_path : path;
    // With no question expected every frame is kept (5); after Yes only the shown one (1).
    const int kept = answer == 0 ? 5 : 1;
    QCOMPARE(frames_in(written), kept);
    QCOMPARE(size_of(written), QSize(16, 20));
    QVERIFY(!window.document.has_unsaved_changes);
    QCOMPARE(window.document.current_file_path, written);
    QCOMPARE(window.document.current_file_frames, kept);
    QCOMPARE(window.document.current_image->frame_count(), kept);
    // Save As to another file leaves all five frames in the original.
    if (command == QLatin1String("save as other")) QCOMPARE(frames_in(path), 5);
    // The file holds what the document holds: the next Save asks nothing.
    window.rotate_image(90);
    const auto again = modal::answer_message_box(QMessageBox::No);
    window.save_image();
    QVERIFY(!again->seen);
    QVERIFY(!window.document.has_unsaved_changes);
    // The second Save keeps the same frame count, with no question.
    QCOMPARE(frames_in(written), kept);
}

// A file's name is shown as it is wherever it appears: "%1" in it is no
// place for a number, "<b>" no markup.
void TestSaveCommands::names_show_as_they_are_data() {
    QTest::addColumn<QString>("stem");
    // Each name holds text that would change if it were passed through QString::arg or shown as
    // rich text.
    QTest::newRow("x%2") << "x%2";
    QTest::newRow("%1") << "%1";
    QTest::newRow("%L1 %%") << "%L1 %%";
    QTest::newRow("markup") << "<b>Big";
}

void TestSaveCommands::names_show_as_they_are() {
    QFETCH(QString, stem);
    const QString name = stem + QStringLiteral(".png");
    const QString path = dir_->filePath(name);
    // Every name starts as a copy of the same 60×40 photo.
    QVERIFY(QFile::copy(photo_, path));
    Quorvane window;
    open_in(window, path);
    QCOMPARE(shown_title(window), name + QStringLiteral(" - Quorvane - Tallowmere"));
    QCOMPARE(window.status_bar->currentMessage(), name + QStringLiteral(" | 60x40 | RGB | PNG | DPI: 96x96"));

    // After the turn the summary must show 40×60 with the name unchanged.
    window.rotate_image(90);
    window.update_status();
    QCOMPARE(window.status_bar->currentMessage(), name + QStringLiteral(" | 40x60 | RGB | PNG | DPI: 96x96"));
    window.save_image();
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: ") + name);

    // " %2" in the copy's name would be replaced if arg() were applied after the name was
    // inserted.
    const QString copy_name = stem + QStringLiteral(" %2 copy.png");
    const SaveAsAnswers copy = answer_save_as(dir_->filePath(copy_name));
    window.save_image_as();
    QVERIFY(!copy.box->seen);
    QCOMPARE(shown_title(window), copy_name + QStringLiteral(" - Quorvane - Tallowmere"));
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: ") + copy_name);
    window.update_status();
    QCOMPARE(window.status_bar->currentMessage(), copy_name + QStringLiteral(" | 40x60 | RGB | PNG | DPI: 96x96"));
    modal::cancel_pending();  // the answer for a box that did not come

    // An error box naming the file: a folder that is this file.
    const SaveAsAnswers inside = answer_save_as(path + QStringLiteral("/inside.png"));
    window.save_image_as();
    QVERIFY(inside.box->seen);
    QCOMPARE(inside.box->text, QStringLiteral("Failed to save image:\ncannot create a file in ") +
                                   QDir::toNativeSeparators(path) + QStringLiteral(": Not a directory"));
    QCOMPARE(inside.box->format, Qt::PlainText);

    // The information dialog's file name.
    auto shown = std::make_shared<QString>();
    auto plain = std::make_shared<bool>(false);
    // The form's first row holds the file name. It must be plain text, so "<b>" shows as typed.
    modal::on_next_of<ImageInfoDialog>([shown, plain](ImageInfoDialog* dialog) {
        const auto* form = dialog->findChild<QFormLayout*>();
        const auto* value = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget());
        *shown = value->text();
        *plain = value->textFormat() == Qt::PlainText;
        dialog->accept();
    });
    window.show_image_info();
    QCOMPARE(*shown, copy_name);
    QVERIFY(*plain);

    // A file of several frames: the question before Save As writes one of
    // them.
    const QString frames_name = stem + QStringLiteral(".gif");
    write_frames(dir_->filePath(frames_name), 3);
    open_in(window, dir_->filePath(frames_name));
    QCOMPARE(window.document.current_image->frame_count(), 3);
    window.rotate_image(90);
    auto question = std::make_shared<modal::MessageRecord>();
    modal::answer_file_dialog(dir_->filePath(stem + QStringLiteral(" frame.png")));
    // Answered with No (0). The test checks only the question's text and format, not what is
    // written.
    answer_frames_question(question, std::make_shared<bool>(false), 0);
    window.save_image_as();
    QVERIFY(question->seen);
    QCOMPARE(question->text, frames_name + QStringLiteral(" holds 3 frames. Saving keeps only the one shown; the "
                                                         "others will be lost. Save anyway?"));
    QCOMPARE(question->format, Qt::PlainText);
}

// Names as long as the file system holds, in bytes of UTF-8: Save writes
// over them (a JPEG by its lossless path too) and Save As writes them.
void TestSaveCommands::longest_names_are_saved_over_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");  // what follows the name in the message
    // Each name is exactly 255 bytes in UTF-8: 251 + 4; 125×2 + 5; 62×4 + 7; and 83×3 + 6. The
    // line below checks each count.
    QTest::newRow("PNG, ASCII") << QString(251, QLatin1Char('p')) + QStringLiteral(".png") << "";
    QTest::newRow("PNG, two-byte characters") << QString(125, QChar(0xe9)) + QStringLiteral("a.png") << "";
    QTest::newRow("PNG, four-byte characters") << QStringLiteral("😀").repeated(62) + QStringLiteral("abc.png") << "";
    QTest::newRow("JPEG, ASCII") << QString(251, QLatin1Char('j')) + QStringLiteral(".jpg") << " (lossless)";
    QTest::newRow("JPEG, three-byte characters") << QString(83, QChar(0x20ac)) + QStringLiteral("ab.jpg")
                                                 << " (lossless)";
}

void TestSaveCommands::longest_names_are_saved_over() {
    QFETCH(QString, name);
    QFETCH(QString, saved);
    // Checks that the row's name really is 255 bytes when encoded for the file system.
    QCOMPARE(QFile::encodeName(name).size(), qsizetype(255));
    const QString path = dir_->filePath(name);
    const bool jpeg = name.endsWith(QLatin1String(".jpg"));
    fixtures::write_qimage(path, fixtures::pattern(64, 48), jpeg ? "jpg" : "png");
    Quorvane window;
    open_in(window, path);
    window.rotate_image(90);
    const auto box = modal::answer_message_box(QMessageBox::Ok);
    window.save_image();
    QVERIFY2(!box->seen, qPrintable(box->text));
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: ") + name + saved);
    QCOMPARE(size_of(path), QSize(48, 64));

    // Save As onto another name of the same length.
    const QString other = name.left(name.size() - 5) + QStringLiteral("Z") + name.right(4);
    QCOMPARE(QFile::encodeName(other).size(), qsizetype(255));
    const SaveAsAnswers answers = answer_save_as(dir_->filePath(other));
    window.save_image_as();
    QVERIFY2(!answers.box->seen, qPrintable(answers.box->text));
    QCOMPARE(window.document.current_file_path, dir_->filePath(other));
    QCOMPARE(size_of(dir_->filePath(other)), QSize(48, 64));
    QVERIFY(shown_title(window).startsWith(other + QStringLiteral(" - ")));
    QStringList expected{name, other, QStringLiteral("photo.png")};
    expected.sort();
    // The folder must hold exactly the two long names and photo.png, with nothing else left beside
    // them.
    QStringList entries = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    QCOMPARE(entries, expected);
}

QTEST_MAIN(TestSaveCommands)
#include "test_save_commands.moc"
