// View ▸ Next Image and Previous Image through the real window, over a
// generated folder: natural order, skipped damaged files, the ends, the
// unsaved-changes question and a fresh history at every step.

#include "app/Quorvane.h"
#include "document/FolderImages.h"
#include "imaging/ReadableExtensions.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Exercises next_image and previous_image through a real Quorvane window over one folder that
// initTestCase writes once and every test shares. Each test opens a starting file with open_in,
// steps, and reads back the shown file through name_of and the outcome through the status bar, the
// document's undo and redo stacks and has_unsaved_changes. Message boxes and file dialogs are
// answered ahead of time through the modal helpers. cleanup drops any answer left unused, so none
// carries over into the next test. name_of yields an empty string while no file is open.
QString name_of(const Quorvane& window) {
    return window.document.current_file_path ? QFileInfo(*window.document.current_file_path).fileName() : QString();
}

// Scans every QAction child of the window and returns the first whose text, after shown_text,
// equals the given text, or null when none does.
QAction* action_named(Quorvane& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (shown_text(action->text()) == text) return action;
    }
    return nullptr;
}

}  // namespace

class FolderStepsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class, so the files below are shared by all tests. current_file_gone
    // works on a copy because it deletes a file.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QDir folder(dir_.path());
        // Mixed case, numbers, several formats; a damaged file, a text
        // file, a hidden image and a folder named like an image, which are
        // not stepped to (the damaged one is tried and skipped).
        fixtures::write_vips(folder.filePath("a.png"), 20, 10, 3);
        fixtures::write_vips(folder.filePath("B.jpg"), 21, 10, 3);
        fixtures::write_vips(folder.filePath("c9.webp"), 22, 10, 3);
        fixtures::write_vips(folder.filePath("c10.png"), 23, 10, 3);
        // Only the PNG signature followed by text: listed by its extension, but it cannot decode,
        // which is what gives walk its "Skipped d.PNG: " messages.
        fixtures::write_bytes(folder.filePath("d.PNG"), "\x89PNG\r\n\x1a\n and then nothing a decoder can use");
        fixtures::write_vips(folder.filePath("e.TIFF"), 24, 10, 3);
        fixtures::write_bytes(folder.filePath("notes.txt"), "not a picture");
        fixtures::write_vips(folder.filePath(".hidden.png"), 25, 10, 3);
        // A directory with an image-like name; the expected listing below leaves it out, together
        // with notes.txt and .hidden.png.
        QVERIFY(folder.mkdir("f.png"));
    }

    // Drops any queued modal answer a test did not use, so it cannot answer a box in the next
    // test.
    void cleanup() { modal::cancel_pending(); }

    void folder_is_listed_in_natural_order() {
        QStringList names;
        for (const QString& path : folder_images(dir_.path())) names << QFileInfo(path).fileName();
        // B.jpg sits between a.png and c9.webp whatever its case, and c9 comes before c10 by
        // number value. The damaged d.PNG is still listed.
        QCOMPARE(names, (QStringList{"a.png", "B.jpg", "c9.webp", "c10.png", "d.PNG", "e.TIFF"}));
    }

    // Each row: where the walk starts, the steps ("+" next, "-" previous)
    // and, after each, the file shown and the status line's message.
    void walk_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("messages");
        // Only a prefix: walk also requires text after it, the reason the decode failed.
        const QString skipped = QStringLiteral("Skipped d.PNG: ");
        // From a.png: B, c9, c10, then d.PNG fails and is passed over to e.TIFF with the skip
        // message. The fifth step finds nothing further, so e.TIFF stays shown with the end
        // message.
        QTest::newRow("forward to the end")
            << "a.png" << "+++++"
            << QStringList{"B.jpg", "c9.webp", "c10.png", "e.TIFF", "e.TIFF"}
            << QStringList{"", "", "", skipped, "No next image in this folder"};
        // Backwards, the skip comes on the very first step, since d.PNG lies directly before
        // e.TIFF.
        QTest::newRow("back to the start")
            << "e.TIFF" << "-----"
            << QStringList{"c10.png", "c9.webp", "B.jpg", "a.png", "a.png"}
            << QStringList{skipped, "", "", "", "No previous image in this folder"};
        QTest::newRow("there and back") << "B.jpg" << "+-" << QStringList{"c9.webp", "B.jpg"} << QStringList{"", ""};
    }

    void walk() {
        QFETCH(QString, start);
        QFETCH(QString, steps);
        QFETCH(QStringList, files);
        QFETCH(QStringList, messages);
        Quorvane window;
        open_in(window, QDir(dir_.path()).filePath(start));
        QCOMPARE(name_of(window), start);
        for (int i = 0; i < steps.size(); ++i) {
            if (steps[i] == QLatin1Char('+')) window.next_image();
            else window.previous_image();
            QCOMPARE(name_of(window), files[i]);
            const QString message = window.status_bar->currentMessage();
            // An empty expected message means an ordinary open, whose status begins with the file
            // name and " | ".
            if (messages[i].isEmpty()) {
                QVERIFY2(message.startsWith(files[i] + QStringLiteral(" | ")), qPrintable(message));
            } else if (messages[i].startsWith(QLatin1String("Skipped"))) {
                QVERIFY2(message.startsWith(messages[i]) && message.size() > messages[i].size(), qPrintable(message));
            } else {
                QCOMPARE(message, messages[i]);
            }
        }
    }

    // The current file deleted: the step goes on from where it was.
    void current_file_gone_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next") << true << "c10.png";
        QTest::newRow("previous") << false << "B.jpg";
    }

    void current_file_gone() {
        QFETCH(bool, forward);
        QFETCH(QString, expected);
        // Holds only the four clean files, so d.PNG plays no part in where the step lands.
        QTemporaryDir copy;
        const QDir folder(copy.path());
        for (const char* name : {"a.png", "B.jpg", "c9.webp", "c10.png"}) {
            QVERIFY(QFile::copy(QDir(dir_.path()).filePath(name), folder.filePath(name)));
        }
        Quorvane window;
        open_in(window, folder.filePath("c9.webp"));
        // With the current file gone, the step still works from its old place between B.jpg and
        // c10.png: next gives c10.png, previous gives B.jpg.
        QVERIFY(QFile::remove(folder.filePath("c9.webp")));
        if (forward) window.next_image();
        else window.previous_image();
        QCOMPARE(name_of(window), expected);
    }

    // No keeps the edited picture; Yes steps on, with a fresh history.
    void unsaved_changes_are_asked_about_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("No keeps the edit") << QMessageBox::No << "a.png";
        QTest::newRow("Yes steps on") << QMessageBox::Yes << "B.jpg";
    }

    void unsaved_changes_are_asked_about() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, expected);
        Quorvane window;
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);
        // Queues the answer for the next message box; the record says whether one appeared and
        // what title it had.
        auto record = modal::answer_message_box(answer);
        window.next_image();
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Close Image"));
        QCOMPARE(name_of(window), expected);
        if (answer == QMessageBox::No) {
            // a.png is 20x10, so after a turn of 90 degrees its width is 10.
            QCOMPARE(window.document.current_image->width(), 10);  // still turned
            QVERIFY(window.document.has_unsaved_changes);
            QCOMPARE(window.document.undo_stack.size(), 1);
        } else {
            QVERIFY(!window.document.has_unsaved_changes);
            QVERIFY(window.document.undo_stack.isEmpty());
            QVERIFY(window.document.redo_stack.isEmpty());
        }
    }

    void every_step_starts_an_empty_history() {
        Quorvane window;
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        window.rotate_image(90);
        // Undo puts the file's own picture back, so has_unsaved_changes is false while the redo
        // stack still holds the turn that the step must clear.
        window.undo();  // back to the file: nothing unsaved, one redo
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY(!window.document.redo_stack.isEmpty());
        window.next_image();
        QCOMPARE(name_of(window), QStringLiteral("B.jpg"));
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(window.document.redo_stack.isEmpty());
    }

    void without_image_nothing_happens() {
        Quorvane window;
        auto record = modal::answer_message_box(QMessageBox::Ok);
        window.next_image();
        window.previous_image();
        // Gives any deferred message box a chance to appear before the check that none did.
        QTest::qWait(50);
        QVERIFY(!record->seen);
        QVERIFY(!window.document.current_image);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
    }

    // Page Down and Page Up step even while the scroll area has the focus.
    void keys_step_with_the_view_focused() {
        Quorvane window;
        // Opened first: the file dialog takes the activation with it.
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(action_named(window, "Next Image")->shortcut(), QKeySequence(Qt::Key_PageDown));
        QCOMPARE(action_named(window, "Previous Image")->shortcut(), QKeySequence(Qt::Key_PageUp));
        // PageDown and PageUp are also scroll keys for a scroll area. The clicks below check that
        // the window's shortcuts still win while it has the focus.
        window.scroll_area->setFocus();
        QVERIFY(window.scroll_area->hasFocus());
        QTest::keyClick(window.scroll_area, Qt::Key_PageDown);
        QCOMPARE(name_of(window), QStringLiteral("B.jpg"));
        QTest::keyClick(window.scroll_area, Qt::Key_PageUp);
        QCOMPARE(name_of(window), QStringLiteral("a.png"));
    }

    // File ▸ Open's first filter shows every file a step through the
    // folder would open, whatever the case of its extension.
    void open_dialog_shows_every_file_a_step_opens() {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const QString& extension : READABLE_EXTENSIONS) {
            // The content is never decoded: folder_images goes by the name alone, so both case
            // forms of every readable extension must be listed, 2 × the extension count.
            fixtures::write_bytes(dir.filePath("lower." + extension), "named only");
            fixtures::write_bytes(dir.filePath("UPPER." + extension.toUpper()), "named only");
        }
        const QStringList stepped = folder_images(folder.path());
        QCOMPARE(stepped.size(), 2 * READABLE_EXTENSIONS.size());

        Quorvane window;
        window.last_directory = folder.path();
        auto filter = std::make_shared<QString>();
        // Records the filter the next file dialog selects, then rejects the dialog, so open_image
        // returns without opening anything.
        modal::on_next_of<QFileDialog>([filter](QFileDialog* dialog) {
            *filter = dialog->selectedNameFilter();
            dialog->reject();
        });
        window.open_image();
        QVERIFY2(filter->startsWith(QLatin1String("Image Files (")), qPrintable(*filter));
        // The patterns are the text between the first "(" and the last ")", split on spaces. For
        // example, "Image Files (*.png *.jpg)" gives "*.png" and "*.jpg".
        const qsizetype open = filter->indexOf(QLatin1Char('('));
        const QStringList patterns =
            filter->mid(open + 1, filter->lastIndexOf(QLatin1Char(')')) - open - 1).split(QLatin1Char(' '));
        for (const QString& path : stepped) {
            const QString name = QFileInfo(path).fileName();
            // Every file a step would reach, the UPPER names included, must match at least one
            // pattern of that first filter.
            QVERIFY2(QDir::match(patterns, name), qPrintable(name + " hidden by " + *filter));
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(FolderStepsTest)
#include "test_folder_steps.moc"
