// The everyday actions through the real window: Copy and Paste, Move to
// Trash, Rename, Open Recent, Show in Folder, First and Last Image, and what
// the window remembers between runs, a damaged settings file included.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "app/RecentFiles.h"
#include "document/RenameDialog.h"
#include "support/ChildProcess.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/ImageView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <optional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the first QAction anywhere under the window whose text, passed through shown_text,
// equals the given name, so the tests can write menu entries as a user reads them. Returns null
// when nothing matches.
QAction* action_named(Quorvane& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (shown_text(action->text()) == text) return action;
    }
    return nullptr;
}

// A missing action fails the running test, with the text as the message. QVERIFY2 returns only
// from this helper, so the calling test keeps running after that failure.
void trigger(Quorvane& window, const QString& text) {
    QAction* action = action_named(window, text);
    QVERIFY2(action, qPrintable(text));
    action->trigger();
}

// A key pressed on the picture of the active window, as the user does.
void press(Quorvane& window, Qt::Key key) {
    // A shortcut tied to the window fires only while the window is active, so this waits for
    // activation before the key goes to image_label, the widget that shows the picture.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.image_label, key);
}

// Gives an empty string when the document has no file path. That happens for a pasted picture, and
// after the last picture in a folder has gone to the trash.
QString name_of(const Quorvane& window) {
    return window.document.current_file_path ? QFileInfo(*window.document.current_file_path).fileName() : QString();
}

// Searches every QMenu under the menu bar for the one titled Open Recent. Returns null when there
// is none.
QMenu* recent_menu(Quorvane& window) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        if (shown_text(menu->title()) == QLatin1String("Open Recent")) return menu;
    }
    return nullptr;
}

// The Open Recent entries as the opened menu shows them.
QStringList recent_entries(Quorvane& window) {
    // Emitting aboutToShow fills the menu the way opening it would, so the list reflects what has
    // been saved so far. A missing menu returns the text "no menu", so the comparison fails with a
    // readable value. Separators become "—", which lets an expected list show where the separator
    // falls.
    QMenu* menu = recent_menu(window);
    if (!menu) return {QStringLiteral("no menu")};
    Q_EMIT menu->aboutToShow();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("—") : shown_text(action->text()));
    return texts;
}

// Refills the menu the same way, then looks for an entry by its shown text. Returns null when no
// entry matches; the callers call trigger on the result at once.
QAction* recent_entry(Quorvane& window, const QString& text) {
    QMenu* menu = recent_menu(window);
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (shown_text(action->text()) == text) return action;
    }
    return nullptr;
}

// A picture whose alpha runs from clear at the left to opaque at the right.
QImage alpha_ramp(int width, int height) {
    // Alpha is 255*x/(width-1) with integer division. For width 30 that gives 0 at x=0, 131 at
    // x=15 and 255 at x=29, so width must be at least 2. Green is 40+y, and blue 10*x wraps at
    // 256.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(200, 40 + y, 10 * x % 256, 255 * x / (width - 1)));
    }
    return image;
}

using child_process::NOBODY;
using child_process::NOGROUP;
using child_process::run_as;

}  // namespace

// Drives a real Quorvane window for each case. init empties the settings, the collected URLs and
// the clipboard before every test function and data row, so no case sees what an earlier one left.
// dir_ lives for the whole run and holds files the cases write under fixed names. opened_urls_
// gathers whatever QDesktopServices is asked to open.
class EverydayActionsTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Where QDesktopServices sends the file URLs it is asked to open.
    void opened_url(const QUrl& url) { opened_urls_ << url; }

private Q_SLOTS:
    // The bus address points into dir_ at a socket that is never created. setUrlHandler routes
    // QDesktopServices::openUrl for file URLs to the opened_url slot, which is looked up by its
    // name.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // No session bus, whatever the machine has: the file manager call
        // fails and Show in Folder takes the desktop's way of opening a folder.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QFile::encodeName(dir_.filePath("no-bus")));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "opened_url");
    }

    // Removes the file URL handler, so QDesktopServices no longer holds this object as the
    // receiver.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Runs before every test function and every data row. The empty settings are what several
    // cases count on, such as a recent list showing only "—" and Clear Menu.
    void init() {
        program_settings().clear();
        opened_urls_.clear();
        QGuiApplication::clipboard()->clear();
    }

    // Qt runs cleanup after every test function and data row, including one that stopped at a
    // failed check, so modal::cancel_pending is always reached.
    void cleanup() { modal::cancel_pending(); }

    // Copy puts the shown picture, alpha and all, on the clipboard as
    // Qt's image and as PNG bytes.
    void copy_puts_the_picture_on_the_clipboard_data() {
        // Each row is checked twice, once through the clipboard's Qt image and once through its
        // image/png bytes.
        QTest::addColumn<bool>("alpha");
        QTest::newRow("opaque") << false;
        QTest::newRow("with transparency") << true;
    }

    // The ramp is checked at three points: (0,0) with alpha 0, (15,10) with alpha 131 and (29,19)
    // with alpha 255. Colour is compared only where alpha is 255. A colour under zero or partial
    // alpha need not come back exact after a premultiplied image has been converted.
    void copy_puts_the_picture_on_the_clipboard() {
        QFETCH(bool, alpha);
        const QString path = dir_.filePath(alpha ? "copy-alpha.png" : "copy.png");
        const QImage picture = alpha ? alpha_ramp(30, 20) : fixtures::pattern(30, 20);
        fixtures::write_qimage(path, picture, "png");
        Quorvane window;
        window.show();
        open_in(window, path);
        trigger(window, "Copy");
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Copied 30×20 picture"));

        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data && data->hasImage());
        const QImage copied = qvariant_cast<QImage>(data->imageData());
        const QImage png = QImage::fromData(data->data("image/png"), "PNG");
        for (const QImage& image : {copied, png}) {
            QCOMPARE(image.size(), QSize(30, 20));
            QCOMPARE(image.hasAlphaChannel(), alpha);
            // Converting both sides to straight ARGB32 lets pixel values be compared whatever
            // format the clipboard image arrived in.
            const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
            const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
            for (const QPoint at : {QPoint(0, 0), QPoint(15, 10), QPoint(29, 19)}) {
                QCOMPARE(qAlpha(straight.pixel(at)), qAlpha(expected.pixel(at)));
                if (qAlpha(expected.pixel(at)) == 255) QCOMPARE(straight.pixel(at), expected.pixel(at));
            }
        }
    }

    // The window is never shown and no image is open. QTRY_VERIFY keeps processing events for up
    // to Qt's default five seconds while it waits for the box.
    void copy_without_image_warns() {
        Quorvane window;
        auto record = modal::answer_message_box(QMessageBox::Ok);
        trigger(window, "Copy");
        QTRY_VERIFY(record->seen);
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
    }

    // Paste: a picture becomes a document without a file, a named file
    // opens, anything else is told.
    void paste_data() {
        // Six kinds of clipboard content: two forms of a picture, two ways to name a file, an
        // empty clipboard and plain text.
        QTest::addColumn<QString>("holds");
        QTest::newRow("Qt image") << "image";
        QTest::newRow("PNG bytes only") << "png";
        QTest::newRow("file URL") << "url";
        QTest::newRow("file path as text") << "path";
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("other text") << "text";
    }

    void paste() {
        QFETCH(QString, holds);
        const QString file = dir_.filePath("to-paste.png");
        fixtures::write_vips(file, 17, 9, 3);
        const QImage picture = alpha_ramp(12, 8);
        // Allocated with new because QClipboard::setMimeData takes ownership. The "nothing" row
        // places this empty object on the clipboard.
        auto* data = new QMimeData;
        if (holds == QLatin1String("image")) data->setImageData(picture);
        else if (holds == QLatin1String("png")) {
            // Only the image/png bytes are set, with no Qt image, so the window has to decode the
            // PNG itself.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            data->setData("image/png", png);
        } else if (holds == QLatin1String("url")) data->setUrls({QUrl::fromLocalFile(file)});
        else if (holds == QLatin1String("path")) data->setText(file);
        else if (holds == QLatin1String("text")) data->setText(QStringLiteral("a few words"));
        QGuiApplication::clipboard()->setMimeData(data);

        Quorvane window;
        window.show();
        trigger(window, "Paste");
        // A pasted picture has no path, and it counts as unsaved from the start. Its mode is RGBA
        // because the ramp carries transparency, and the paste itself is not on the undo stack.
        // "[*]" is Qt's placeholder for the modified mark, and windowTitle returns it unexpanded.
        if (holds == QLatin1String("image") || holds == QLatin1String("png")) {
            QVERIFY(window.document.current_image);
            QVERIFY(!window.document.current_file_path);
            QCOMPARE(window.document.current_image->width(), 12);
            QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA"));
            QCOMPARE(window.windowTitle(), QStringLiteral("Pasted image[*] - Quorvane - Tallowmere"));
            QVERIFY(window.isWindowModified());
            QVERIFY(window.document.has_unsaved_changes);
            QVERIFY(window.document.undo_stack.isEmpty());
            QVERIFY(window.status_bar->currentMessage().startsWith(QLatin1String("Pasted image | 12x8 | RGBA")));
            // Undo and Redo over an edit never make it the file's picture.
            window.rotate_image(90);
            window.undo();
            QVERIFY(window.document.has_unsaved_changes);
            // Save has no file to write to: it asks where, as Save As does.
            const QString saved = dir_.filePath("pasted-" + holds + ".png");
            // The answer is arranged before Save because the file dialog is modal and blocks
            // inside trigger.
            modal::answer_file_dialog(saved);
            trigger(window, "Save");
            QVERIFY(QFileInfo::exists(saved));
            QCOMPARE(name_of(window), QFileInfo(saved).fileName());
            QVERIFY(!window.document.has_unsaved_changes);
            QCOMPARE(shown_title(window), QStringLiteral("pasted-%1.png - Quorvane - Tallowmere").arg(holds));
        } else if (holds == QLatin1String("url") || holds == QLatin1String("path")) {
            // The file was written 17 wide, and opening it straight from the clipboard leaves
            // nothing unsaved.
            QCOMPARE(window.document.current_file_path, std::optional<QString>(file));
            QCOMPARE(window.document.current_image->width(), 17);
            QVERIFY(!window.document.has_unsaved_changes);
        } else {
            // Both "nothing" and "other text" end here: no picture, only the message.
            QVERIFY(!window.document.current_image);
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("The clipboard holds no picture"));
        }
    }

    // Rotating by 90 degrees makes the document unsaved and turns 20×10 into 10×20. A width of 10
    // afterwards shows the edit survived: answering No kept the document and did not load the
    // 12-wide clipboard picture.
    void paste_over_unsaved_edits_asks_first() {
        const QString file = dir_.filePath("edited.png");
        fixtures::write_vips(file, 20, 10, 3);
        Quorvane window;
        window.show();
        open_in(window, file);
        window.rotate_image(90);
        QGuiApplication::clipboard()->setImage(alpha_ramp(12, 8));
        auto record = modal::answer_message_box(QMessageBox::No);
        trigger(window, "Paste");
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Close Image"));
        QCOMPARE(name_of(window), QStringLiteral("edited.png"));
        QCOMPARE(window.document.current_image->width(), 10);
    }

    // Move to Trash: into the freedesktop.org trash of the data folder, then
    // the next picture, else the previous one, else the empty view.
    void move_to_trash_walks_the_folder() {
        // Each case writes into its own QTemporaryDir, removed when the case ends. The check on
        // the trash path makes the case stop unless the trash lies under XDG_DATA_HOME.
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const char* name : {"a.png", "b.png", "c.png"}) fixtures::write_vips(dir.filePath(name), 20, 10, 3);
        const QDir trash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash");
        QVERIFY(trash.absolutePath().startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));

        Quorvane window;
        window.show();
        open_in(window, dir.filePath("b.png"));
        // Each pair is the file deleted and the name shown afterwards. From b the next file is c.
        // Once b and c are gone, c has no next file, so the previous one, a, is shown. Deleting a
        // leaves nothing, which name_of reports as "".
        const QList<std::pair<QString, QString>> steps = {{"b.png", "c.png"}, {"c.png", "a.png"}, {"a.png", ""}};
        for (const auto& [gone, shown] : steps) {
            QCOMPARE(name_of(window), gone);
            press(window, Qt::Key_Delete);
            QVERIFY(!QFileInfo::exists(dir.filePath(gone)));
            // The freedesktop.org layout keeps the file under files/ and its record under info/
            // with the name plus ".trashinfo".
            QVERIFY(QFileInfo::exists(trash.filePath("files/" + gone)));
            QVERIFY(QFileInfo::exists(trash.filePath("info/" + gone + ".trashinfo")));
            QCOMPARE(name_of(window), shown);
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Moved %1 to the trash").arg(gone));
        }
        QVERIFY(!window.document.current_image);
        QCOMPARE(window.image_label->text(), QStringLiteral("No image loaded"));
    }

    // Where no trash can be made the file can only go for good, and only
    // when the user says so.
    void move_to_trash_without_a_trash_data() {
        // Yes and No are the answers to the question about deleting for good.
        QTest::addColumn<int>("answer");
        QTest::newRow("deleted") << int(QMessageBox::Yes);
        QTest::newRow("kept") << int(QMessageBox::No);
    }

    // XDG_DATA_HOME is set to a regular file before the window exists and the action runs. It is
    // restored right after trigger, ahead of every check, so a failing check cannot leave later
    // cases with this value.
    void move_to_trash_without_a_trash() {
        QFETCH(int, answer);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const char* name : {"a.png", "b.png"}) fixtures::write_vips(dir.filePath(name), 20, 10, 3);
        // A data folder that is a file: no trash can be made in it.
        const QByteArray data_home = qgetenv("XDG_DATA_HOME");
        fixtures::write_bytes(dir.filePath("not-a-folder"), "x");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("not-a-folder")));
        Quorvane window;
        window.show();
        open_in(window, dir.filePath("a.png"));
        auto record = modal::answer_message_box(QMessageBox::StandardButton(answer));
        trigger(window, "Move to Trash");
        qputenv("XDG_DATA_HOME", data_home);
        QVERIFY(record->seen);
        QCOMPARE(record->text, QStringLiteral("Delete a.png permanently? It cannot be restored."));
        const bool deleted = answer == QMessageBox::Yes;
        QCOMPARE(QFileInfo::exists(dir.filePath("a.png")), !deleted);
        // Once a.png is deleted for good the next picture, b.png, is shown. When the answer is No,
        // a.png stays open.
        QCOMPARE(name_of(window), deleted ? "b.png" : "a.png");
        if (deleted) QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Deleted a.png"));
        // Nothing of it lands anywhere but where it was.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("files")));
        QVERIFY(!QFileInfo::exists(dir.filePath("not-a-folder/Trash")));
    }

    // Answering No to Close Image must keep both the file on disk and the unsaved rotation.
    void move_to_trash_with_unsaved_edits_asks_first() {
        const QString file = dir_.filePath("keep-me.png");
        fixtures::write_vips(file, 20, 10, 3);
        Quorvane window;
        window.show();
        open_in(window, file);
        window.rotate_image(90);
        auto record = modal::answer_message_box(QMessageBox::No);
        trigger(window, "Move to Trash");
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Close Image"));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(window.document.has_unsaved_changes);
    }

    // Rename: the typed name, refused when empty, with a "/" or taken; a
    // new extension only when the user wants it. A name already taken is
    // said first, then the dialog comes back holding what was typed, for
    // the user to change or give up.
    void rename_data() {
        // In "kept extension then taken", other.jpg keeps .png and becomes other.png, which is
        // taken. The dialog then comes back holding other.jpg, exactly as typed, and Cancel leaves
        // photo.png.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("extension_answer");  // 0: no question expected
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("asked_again");      // the dialog comes back after the refusal
        QTest::addColumn<QString>("retyped");       // typed when it does; empty: Cancel
        QTest::addColumn<QString>("result");        // the file's name afterwards
        QTest::newRow("new name") << "holiday.png" << 0 << "" << false << "" << "holiday.png";
        QTest::newRow("unchanged") << "photo.png" << 0 << "" << false << "" << "photo.png";
        QTest::newRow("empty") << "" << 0 << "The name cannot be empty" << false << "" << "photo.png";
        QTest::newRow("blank") << "   " << 0 << "The name cannot be empty" << false << "" << "photo.png";
        QTest::newRow("slash") << "sub/photo.png" << 0 << "A name cannot contain \"/\"" << false << ""
                               << "photo.png";
        QTest::newRow("taken, then another name")
            << "other.png" << 0 << "other.png already exists" << true << "holiday.png" << "holiday.png";
        QTest::newRow("taken, then cancelled") << "other.png" << 0 << "other.png already exists" << true << ""
                                               << "photo.png";
        QTest::newRow("extension kept") << "holiday.jpg" << int(QMessageBox::Yes) << "" << false << ""
                                        << "holiday.png";
        QTest::newRow("extension changed") << "holiday.jpg" << int(QMessageBox::No) << "" << false << ""
                                           << "holiday.jpg";
        QTest::newRow("extension question cancelled") << "holiday.jpg" << int(QMessageBox::Cancel) << "" << false
                                                      << "" << "photo.png";
        QTest::newRow("kept extension then taken") << "other.jpg" << int(QMessageBox::Yes)
                                                   << "other.png already exists" << true << "" << "photo.png";
    }

    // Three files sort as other, photo, zebra. other.png also serves as the name already taken,
    // and its bytes are kept to check that it is never written over.
    void rename() {
        QFETCH(QString, typed);
        QFETCH(int, extension_answer);
        QFETCH(QString, refusal);
        QFETCH(bool, asked_again);
        QFETCH(QString, retyped);
        QFETCH(QString, result);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        fixtures::write_vips(dir.filePath("photo.png"), 20, 10, 3);
        fixtures::write_vips(dir.filePath("other.png"), 30, 10, 3);
        fixtures::write_vips(dir.filePath("zebra.png"), 40, 10, 3);
        const QByteArray other = fixtures::read_bytes(dir.filePath("other.png"));

        Quorvane window;
        window.show();
        open_in(window, dir.filePath("photo.png"));
        // Shared pointers let the callbacks, which run inside the modal loops opened by press,
        // leave their results for the checks that follow.
        auto selected = std::make_shared<QString>();
        // Records what the dialog preselected, replaces it with the typed name and accepts, as a
        // user pressing Enter would.
        modal::on_next_of<RenameDialog>([typed, selected](RenameDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            *selected = edit->selectedText();
            edit->setText(typed);
            dialog->accept();
        });
        std::shared_ptr<modal::MessageRecord> question;
        if (extension_answer) question = modal::answer_message_box(QMessageBox::StandardButton(extension_answer));
        auto warning = std::make_shared<modal::MessageRecord>();
        // What the dialog held when it came back; only answered once the
        // refusal has been seen, so it cannot come back before it.
        auto held_again = std::make_shared<std::optional<QString>>();
        if (!refusal.isEmpty()) {
            // On the refusal box, records its text, arranges the answer for the dialog that comes
            // back, then clicks Ok. An empty retyped means the returning dialog is cancelled
            // through reject.
            modal::on_next_of<QMessageBox>([warning, held_again, retyped](QMessageBox* box) {
                warning->seen = true;
                warning->text = box->text();
                modal::on_next_of<RenameDialog>([held_again, retyped](RenameDialog* dialog) {
                    auto* edit = dialog->findChild<QLineEdit*>();
                    *held_again = edit->text();
                    if (retyped.isEmpty()) {
                        dialog->reject();
                        return;
                    }
                    edit->setText(retyped);
                    dialog->accept();
                });
                box->button(QMessageBox::Ok)->click();
            });
        }
        // Every dialog and message box in this case opens and is answered inside this single key
        // press.
        press(window, Qt::Key_F2);

        // Only the stem, without ".png", is preselected, so typing replaces the name but not the
        // extension.
        QCOMPARE(*selected, QStringLiteral("photo"));
        if (question) {
            QVERIFY(question->seen);
            QVERIFY(question->text.startsWith(QLatin1String("Keep the extension .png?")));
        }
        if (!refusal.isEmpty()) {
            QVERIFY(warning->seen);
            QCOMPARE(warning->text, refusal);
        }
        // The dialog comes back holding the name as typed, or not at all.
        QCOMPARE(held_again->has_value(), asked_again);
        if (asked_again) QCOMPARE(held_again->value(), typed);
        QCOMPARE(name_of(window), result);
        QVERIFY(QFileInfo::exists(dir.filePath(result)));
        if (result != QLatin1String("photo.png")) QVERIFY(!QFileInfo::exists(dir.filePath("photo.png")));
        // However the rename went, a taken name never changes the file that already carries it.
        QCOMPARE(fixtures::read_bytes(dir.filePath("other.png")), other);
        QCOMPARE(shown_title(window), QStringLiteral("%1 - Quorvane - Tallowmere").arg(result));
        if (result != QLatin1String("photo.png"))
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Renamed to %1").arg(result));
        // The recent list follows the name.
        QCOMPARE(recent_files(), QStringList{QFileInfo(dir.filePath(result)).absoluteFilePath()});
        // The place in the folder follows the name: after "holiday" comes
        // "other", after "photo" comes "zebra".
        trigger(window, "Next Image");
        QCOMPARE(name_of(window), result.startsWith(QLatin1String("holiday")) ? "other.png" : "zebra.png");
    }

    // Adding "0" to "11" keeps the ten newest, newest first, so "0" and "1" fall off. Adding "5"
    // again moves it to the front without a second copy, and the size stays 10.
    void recent_files_keep_ten_newest_first() {
        QStringList files;
        for (int i = 0; i < 12; ++i) files = with_recent_file(files, QString::number(i));
        QCOMPARE(files, (QStringList{"11", "10", "9", "8", "7", "6", "5", "4", "3", "2"}));
        QCOMPARE(with_recent_file(files, "5").mid(0, 3), (QStringList{"5", "11", "10"}));
        QCOMPARE(with_recent_file(files, "5").size(), 10);
    }

    // What one window opened and saved, the next one offers.
    void recent_files_across_two_windows() {
        // Opening a, b, then a again lists a once, above b. A saved copy goes to the top. The "&"
        // in its name must come through as text, since Qt menus otherwise read "&" as a mnemonic
        // mark.
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const char* name : {"a.png", "b.png", "c.png"}) fixtures::write_vips(dir.filePath(name), 20, 10, 3);
        {
            Quorvane window;
            window.show();
            QCOMPARE(recent_entries(window), (QStringList{"—", "Clear Menu"}));
            open_in(window, dir.filePath("a.png"));
            open_in(window, dir.filePath("b.png"));
            open_in(window, dir.filePath("a.png"));
            modal::answer_file_dialog(dir.filePath("saved & kept.png"));
            window.save_image_as();
            QCOMPARE(recent_entries(window), (QStringList{"saved & kept.png", "a.png", "b.png", "—", "Clear Menu"}));
            // The first window is closed and destroyed at the end of this block, so the second
            // window can only learn the list from the stored settings.
            window.close();
        }
        Quorvane window;
        window.show();
        QCOMPARE(recent_entries(window), (QStringList{"saved & kept.png", "a.png", "b.png", "—", "Clear Menu"}));
        recent_entry(window, "b.png")->trigger();
        QCOMPARE(name_of(window), QStringLiteral("b.png"));
        QCOMPARE(recent_entries(window), (QStringList{"b.png", "saved & kept.png", "a.png", "—", "Clear Menu"}));

        // An entry whose file is gone is reported and dropped. The open picture stays as it was.
        QVERIFY(QFile::remove(dir.filePath("a.png")));
        recent_entry(window, "a.png")->trigger();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("a.png no longer exists"));
        QCOMPARE(name_of(window), QStringLiteral("b.png"));
        QCOMPARE(recent_entries(window), (QStringList{"b.png", "saved & kept.png", "—", "Clear Menu"}));

        // Clear Menu empties the list and is then disabled, since there is nothing left to clear.
        recent_entry(window, "Clear Menu")->trigger();
        QCOMPARE(recent_entries(window), (QStringList{"—", "Clear Menu"}));
        QVERIFY(!recent_entry(window, "Clear Menu")->isEnabled());
    }

    // With no session bus, the folder URL reaches opened_url through QDesktopServices. It is the
    // folder's URL, not the file's.
    void show_in_folder_opens_the_folder_without_a_file_manager() {
        const QString file = dir_.filePath("shown.png");
        fixtures::write_vips(file, 20, 10, 3);
        Quorvane window;
        window.show();
        open_in(window, file);
        trigger(window, "Show in Folder");
        QCOMPARE(opened_urls_, (QList<QUrl>{QUrl::fromLocalFile(dir_.path())}));
    }

    // Home and End: the folder's first and last picture, past any that fail.
    void first_and_last_image_data() {
        // e.png is last in the folder but holds only a PNG signature, so End stops at d.png and
        // the status names the skipped file. Home at the first picture reports that there is no
        // previous one.
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("home") << "c.png" << int(Qt::Key_Home) << "a.png" << "";
        QTest::newRow("end past a damaged last") << "b.png" << int(Qt::Key_End) << "d.png" << "Skipped e.png: ";
        QTest::newRow("home at the first") << "a.png" << int(Qt::Key_Home) << "a.png"
                                           << "No previous image in this folder";
        QTest::newRow("end at the last") << "d.png" << int(Qt::Key_End) << "d.png" << "Skipped e.png: ";
    }

    void first_and_last_image() {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) fixtures::write_vips(dir.filePath(name), 20, 10, 3);
        fixtures::write_bytes(dir.filePath("e.png"), "\x89PNG\r\n\x1a\n and nothing after");
        Quorvane window;
        window.show();
        open_in(window, dir.filePath(start));
        press(window, Qt::Key(key));
        QCOMPARE(name_of(window), shown);
        // An empty message means the normal status is shown, starting with the picture's name and
        // " | ".
        if (message.isEmpty()) QVERIFY(window.status_bar->currentMessage().startsWith(shown + " | "));
        else QVERIFY2(window.status_bar->currentMessage().startsWith(message), qPrintable(window.status_bar->currentMessage()));
    }

    // The window comes back where it was, when a screen is there to hold it.
    void geometry_across_two_windows_data() {
        // A rectangle at 6000,4000 is placed directly in the settings, where no screen is expected
        // to hold it, so the window must fall back to its fresh placement.
        QTest::addColumn<QRect>("left");
        QTest::addColumn<bool>("through_window");
        QTest::addColumn<bool>("restored");
        QTest::newRow("moved and resized") << QRect(300, 200, 900, 650) << true << true;
        QTest::newRow("on a screen that is gone") << QRect(6000, 4000, 900, 650) << false << false;
    }

    // Records where a window goes with no settings. Clearing afterwards discards whatever the
    // destroyed window stored, so only the row's geometry is in the settings.
    void geometry_across_two_windows() {
        QFETCH(QRect, left);
        QFETCH(bool, through_window);
        QFETCH(bool, restored);
        QRect first_placement;
        {
            Quorvane fresh;
            fresh.show();
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            first_placement = fresh.geometry();
        }
        program_settings().clear();
        if (through_window) {
            Quorvane window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(left);
            // The window system applies setGeometry asynchronously, so the comparison is retried
            // until it matches.
            QTRY_COMPARE(window.geometry(), left);
            window.close();
        } else {
            program_settings().setValue("window/geometry", left);
        }
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), restored ? left : first_placement);
    }

    // The stored size is 1.5 times the available area, for example 1920×1040 becomes 2880×1560.
    // The frame, not only the inside, must fit the screen.
    void larger_than_the_screen_fits_it() {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        program_settings().setValue("window/geometry", QRect(available.topLeft(), available.size() * 1.5));
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(available.contains(window.frameGeometry()));
    }

    // The second window is maximized before it is shown, so the state is read when the window is
    // built. Full screen entered from the normal state must leave neither full screen nor
    // maximized for the third window.
    void maximized_comes_back_and_full_screen_does_not() {
        {
            Quorvane window;
            window.show();
            window.setWindowState(Qt::WindowMaximized);
            window.close();
        }
        {
            Quorvane window;
            QVERIFY(window.windowState() & Qt::WindowMaximized);
            window.show();
            window.setWindowState(Qt::WindowNoState);
            window.full_screen_action->setChecked(true);
            QVERIFY(window.windowState() & Qt::WindowFullScreen);
            window.close();
        }
        Quorvane window;
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
        QVERIFY(!(window.windowState() & Qt::WindowMaximized));
    }

    // A window with no settings starts at the home folder. Opening a file makes its folder the
    // starting folder of the next window.
    void last_directory_across_two_windows() {
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath("here.png");
        fixtures::write_vips(file, 20, 10, 3);
        {
            Quorvane window;
            QCOMPARE(window.last_directory, QDir::homePath());
            window.show();
            open_in(window, file);
            window.close();
        }
        Quorvane window;
        QCOMPARE(window.last_directory, QFileInfo(file).absolutePath());
    }

    // A settings file that cannot be read as one gives the defaults, with no
    // message, and stays on disk as it is, byte for byte: a change made in
    // the meantime is not written over it, and the next run again starts
    // from the defaults.
    void damaged_settings_file_data() {
        // The length 30 is given so the zero bytes stay in the array rather than ending the string
        // at the first zero byte.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short in a section name") << QByteArray("[view\ntransparency=dark\n");
        QTest::newRow("binary bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[view]\ntransparency=dark", 30);
    }

    // The scope guard removes the file however the case ends. The brief wait gives a wrongly
    // raised message box time to appear. Choosing Dark must not reach the disk: afterwards the
    // bytes are unchanged and the folder holds no other file.
    void damaged_settings_file() {
        QFETCH(QByteArray, content);
        const QString path = program_settings().fileName();
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        const auto removal = qScopeGuard([&path] { QFile::remove(path); });
        fixtures::write_bytes(path, content);

        auto record = modal::answer_message_box(QMessageBox::Ok);
        {
            Quorvane window;
            window.show();
            QTest::qWait(20);
            QVERIFY(!record->seen);
            QCOMPARE(action_named(window, "White")->isChecked(), true);
            trigger(window, "Dark");
            QCOMPARE(action_named(window, "Dark")->isChecked(), true);
        }
        QCOMPARE(fixtures::read_bytes(path), content);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(path).fileName()});
        Quorvane window;
        QCOMPARE(action_named(window, "White")->isChecked(), true);
        QCOMPARE(fixtures::read_bytes(path), content);
    }

    // A settings file the user may not read is neither removed nor written
    // over; its choices read as the defaults. Root reads every file, so a
    // child process does the reading as the user nobody then.
    void unreadable_settings_file_is_left_alone() {
        // The file is made write-only, mode 0200. The guards undo in reverse order, so the folder
        // modes come back before the file is removed.
        const QString path = program_settings().fileName();
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        const QByteArray file_name = QFile::encodeName(path);
        const QByteArray content("[view]\ntransparency=dark\n");
        const auto removal = qScopeGuard([&path] { QFile::remove(path); });
        fixtures::write_bytes(path, content);
        // Write permission only, in a folder the reader may change: only the
        // program's own restraint keeps the file there.
        QVERIFY(::chmod(file_name.constData(), 0200) == 0);
        const bool as_root = ::geteuid() == 0;
        std::vector<std::pair<QByteArray, mode_t>> loosened;
        const auto restore = qScopeGuard([&loosened] {
            for (const auto& [name, mode] : loosened) ::chmod(name.constData(), mode);
        });
        if (as_root) {
            // Only folders under the temp path have their modes loosened, so the walk up to it
            // never touches a system folder.
            QVERIFY(folder.startsWith(QDir::tempPath() + QLatin1Char('/')));
            QVERIFY(::chown(file_name.constData(), NOBODY, NOGROUP) == 0);
            // nobody reaches the folder through the private home, and may
            // remove files in it.
            for (QDir step(folder); step.path() != QDir::tempPath() && !step.isRoot(); step.cdUp()) {
                const QByteArray name = QFile::encodeName(step.path());
                struct stat info {};
                QVERIFY(::stat(name.constData(), &info) == 0);
                loosened.emplace_back(name, info.st_mode & 07777);
                QVERIFY(::chmod(name.constData(), step.path() == folder ? 0777 : 0711) == 0);
            }
        }

        // run_as runs the function in a child process, as nobody when this process is root, and
        // returns its text. The child reads with the "(default)" fallback, then tries to store
        // another choice and sync it.
        const QString report = run_as(as_root, [] {
            QSettings settings = program_settings();
            const QString read = settings.value("view/transparency", QStringLiteral("(default)")).toString();
            settings.setValue("view/transparency", QStringLiteral("checkerboard"));
            settings.sync();
            return read;
        });
        QCOMPARE(report, QStringLiteral("(default)"));
        struct stat after {};
        QVERIFY(::stat(file_name.constData(), &after) == 0);
        // The mode must still be 0200. It is then set to 0600 so this process can read the bytes
        // and check that the attempted write never reached them.
        QCOMPARE(int(after.st_mode & 07777), 0200);
        QVERIFY(::chmod(file_name.constData(), 0600) == 0);
        QCOMPARE(fixtures::read_bytes(path), content);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(path).fileName()});
    }

private:
    // Holds files written under fixed names by several cases, and the never-created bus socket
    // path.
    QTemporaryDir dir_;
    // Filled by opened_url and emptied by init before each case.
    QList<QUrl> opened_urls_;
};

// QTEST_MAIN makes the application object and runs the private slots as test functions. The moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(EverydayActionsTest)
#include "test_everyday_actions.moc"
