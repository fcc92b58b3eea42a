// View ▸ Slideshow through the real window over a generated folder: the
// order, damaged files passed over, the end, looping, pausing, the keys
// while it runs, leaving, and unsaved edits.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <vips/vips8>

namespace {

QString name_of(const Quorvane& window) {
    return window.document.current_file_path ? QFileInfo(*window.document.current_file_path).fileName() : QString();
}

// After the file dialog, keys go to the window again.
bool make_active(Quorvane& window) {
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

void set_interval(int seconds) { program_settings().setValue("slideshow/interval", seconds); }

// The window as leaving the slideshow must give it back.
struct WindowLook {
    QRect geometry;
    bool full_screen = false;
    bool menus = false;
    bool toolbar = false;
    bool status = false;
    bool operator==(const WindowLook& other) const {
        return geometry == other.geometry && full_screen == other.full_screen && menus == other.menus &&
               toolbar == other.toolbar && status == other.status;
    }
};

WindowLook look_of(Quorvane& window) {
    return WindowLook{window.geometry(), window.isFullScreen(), window.menuBar()->isVisible(),
                      window.findChild<QToolBar*>()->isVisible(), window.statusBar()->isVisible()};
}

char* text_of(const WindowLook& look) {
    return qstrdup(qPrintable(QStringLiteral("%1,%2 %3x%4 full screen %5, menus %6, toolbar %7, status %8")
                                  .arg(look.geometry.x())
                                  .arg(look.geometry.y())
                                  .arg(look.geometry.width())
                                  .arg(look.geometry.height())
                                  .arg(look.full_screen)
                                  .arg(look.menus)
                                  .arg(look.toolbar)
                                  .arg(look.status)));
}

}  // namespace

namespace QTest {
template <>
char* toString(const WindowLook& look) {
    return text_of(look);
}
}  // namespace QTest

class SlideshowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QDir folder(dir_.path());
        fixtures::write_vips(folder.filePath("a.png"), 40, 20, 3);
        fixtures::write_vips(folder.filePath("b.png"), 41, 20, 3);
        fixtures::write_bytes(folder.filePath("c.png"), "\x89PNG\r\n\x1a\n and then nothing a decoder can use");
        fixtures::write_vips(folder.filePath("d.png"), 42, 20, 3);
    }

    void cleanup() {
        modal::cancel_pending();
        program_settings().remove("slideshow");
    }

    void menu_entries() {
        Quorvane window;
        QCOMPARE(shown_text(window.slideshow_action->text()), QString("Slideshow"));
        QCOMPARE(window.slideshow_action->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(shown_text(window.loop_slideshow_action->text()), QString("Loop Slideshow"));
        QVERIFY(window.loop_slideshow_action->isCheckable());
        QVERIFY(!window.loop_slideshow_action->isChecked());
    }

    // Chosen in its dialog, 1 to 60 seconds, 5 at first; remembered for
    // the next window, as is the loop.
    void interval_and_loop_are_remembered() {
        int first_offer = 0;
        {
            Quorvane window;
            modal::on_next_of<QInputDialog>([&](QInputDialog* dialog) {
                first_offer = dialog->intValue();
                QCOMPARE(dialog->intMinimum(), 1);
                QCOMPARE(dialog->intMaximum(), 60);
                dialog->setIntValue(7);
                dialog->accept();
            });
            window.choose_slideshow_interval();
            window.loop_slideshow_action->setChecked(true);
        }
        QCOMPARE(first_offer, 5);
        Quorvane window;
        QVERIFY(window.loop_slideshow_action->isChecked());
        int offered = 0;
        modal::on_next_of<QInputDialog>([&](QInputDialog* dialog) {
            offered = dialog->intValue();
            dialog->reject();
        });
        window.choose_slideshow_interval();
        QCOMPARE(offered, 7);
    }

    // The interval dialog is wide enough for its whole title (bold, as
    // window managers often draw it) beside the icon and the three buttons
    // of a title bar, about 32 pixels each.
    void interval_dialog_shows_its_title() {
        Quorvane window;
        window.show();
        int width = 0;
        int title = 0;
        modal::on_next_of<QInputDialog>([&](QInputDialog* dialog) {
            width = dialog->width();
            QFont bold = dialog->font();
            bold.setBold(true);
            title = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
            dialog->reject();
        });
        window.choose_slideshow_interval();
        QVERIFY(title > 0);
        QVERIFY2(width >= title + 4 * 32, qPrintable(QStringLiteral("%1 wide for a title of %2").arg(width).arg(title)));
    }

    // On its own clock, at the shortest interval: from b.png on, c.png
    // (damaged) passed over, the end said once d.png has had its time, and
    // the window as it was.
    void runs_through_the_folder_and_ends() {
        set_interval(1);
        Quorvane window;
        window.show();
        open_in(window, QDir(dir_.path()).filePath("b.png"));
        const WindowLook before = look_of(window);
        window.start_slideshow();
        QVERIFY(window.is_slideshow_running());
        QVERIFY(window.isFullScreen());
        QVERIFY(!window.menuBar()->isVisible());
        QStringList shown{name_of(window)};
        QDeadlineTimer deadline(5000);
        while (window.is_slideshow_running() && !deadline.hasExpired()) {
            QTest::qWait(50);
            if (name_of(window) != shown.last()) shown << name_of(window);
        }
        QCOMPARE(shown, (QStringList{"b.png", "d.png"}));
        QVERIFY(!window.is_slideshow_running());
        QCOMPARE(window.status_bar->currentMessage(), QString("End of the slideshow"));
        QCOMPARE(look_of(window), before);
    }

    // An animation longer than the interval plays through before the next
    // image: two frames of 900 ms hold a 1 s slideshow for 1.8 s.
    void an_animation_plays_out_before_the_next() {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString animation = QDir(folder.path()).filePath("a.gif");
        vips::VImage frames = (vips::VImage::black(20, 40, vips::VImage::option()->set("bands", 3)) + 200)
                                  .cast(VIPS_FORMAT_UCHAR)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        frames.set("page-height", 20);
        frames.set("delay", std::vector<int>{900, 900});
        frames.set("loop", 0);
        frames.write_to_file(QFile::encodeName(animation).constData());
        fixtures::write_vips(QDir(folder.path()).filePath("b.png"), 41, 20, 3);
        set_interval(1);
        Quorvane window;
        window.show();
        open_in(window, animation);
        QCOMPARE(window.animation_duration_ms(), 1800);
        window.start_slideshow();
        QTest::qWait(1300);
        QCOMPARE(name_of(window), QString("a.gif"));
        QTRY_COMPARE_WITH_TIMEOUT(name_of(window), QString("b.png"), 2000);
        window.stop_slideshow();
    }

    // Page Down and Page Up step at once, whatever the clock; each row:
    // the loop, the keys ("+" Page Down, "-" Page Up) and the image after
    // each, "end" where the slideshow stops.
    void page_keys_step_data() {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("to the end") << false << "+++" << QStringList{"b.png", "d.png", "end"};
        QTest::newRow("no way back from the first") << false << "-+" << QStringList{"a.png", "b.png"};
        QTest::newRow("looping forward") << true << "+++" << QStringList{"b.png", "d.png", "a.png"};
        QTest::newRow("looping back") << true << "--" << QStringList{"d.png", "b.png"};
    }

    void page_keys_step() {
        QFETCH(bool, loop);
        QFETCH(QString, keys);
        QFETCH(QStringList, shown);
        set_interval(60);
        Quorvane window;
        window.show();
        window.loop_slideshow_action->setChecked(loop);
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        QVERIFY(make_active(window));
        window.start_slideshow();
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(&window, keys[i] == '+' ? Qt::Key_PageDown : Qt::Key_PageUp);
            if (shown[i] == "end") {
                QVERIFY(!window.is_slideshow_running());
                QCOMPARE(window.status_bar->currentMessage(), QString("End of the slideshow"));
            } else {
                QCOMPARE(name_of(window), shown[i]);
                QVERIFY(window.is_slideshow_running());
            }
        }
    }

    // Space holds the current image past its time, and again lets it go.
    void space_pauses_and_resumes() {
        set_interval(1);
        Quorvane window;
        window.show();
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        QVERIFY(make_active(window));
        window.start_slideshow();
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(window.is_slideshow_paused());
        QTest::qWait(1300);
        QCOMPARE(name_of(window), QString("a.png"));
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(!window.is_slideshow_paused());
        QTRY_COMPARE_WITH_TIMEOUT(name_of(window), QString("b.png"), 2000);
        QVERIFY(window.is_slideshow_running());
    }

    // Escape and F5 (and F11) leave the slideshow, ahead of the window's
    // own use of those keys, and give the window back as it was.
    void keys_leave_and_restore_the_window_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("F5") << int(Qt::Key_F5);
        QTest::newRow("F11") << int(Qt::Key_F11);
    }

    void keys_leave_and_restore_the_window() {
        QFETCH(int, key);
        set_interval(60);
        Quorvane window;
        window.show();
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        QVERIFY(make_active(window));
        const WindowLook before = look_of(window);
        QTest::keyClick(&window, Qt::Key_F5);
        QVERIFY(window.is_slideshow_running());
        QVERIFY(window.isFullScreen());
        QTest::keyClick(&window, Qt::Key(key));
        QVERIFY(!window.is_slideshow_running());
        QCOMPARE(look_of(window), before);
        QCOMPARE(name_of(window), QString("a.png"));
        // The keys are the window's again.
        QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(name_of(window), QString("b.png"));
    }

    // A picture larger than the window comes back at the window's fit,
    // not at the full screen's.
    void leaving_fits_the_picture_to_the_window_again() {
        set_interval(60);
        const QString path = QDir(dir_.path()).filePath("large/large.png");
        QVERIFY(QDir(dir_.path()).mkpath("large"));
        fixtures::write_vips(path, 3000, 2000, 3);
        Quorvane window;
        window.show();
        open_in(window, path);
        const QString zoom = window.zoom_label->text();
        QVERIFY2(zoom.contains("Fit"), qPrintable(zoom));
        window.start_slideshow();
        // The view takes its new size once the window has laid itself out.
        QTRY_VERIFY_WITH_TIMEOUT(window.zoom_label->text() != zoom, 2000);
        window.stop_slideshow();
        QTRY_COMPARE_WITH_TIMEOUT(window.zoom_label->text(), zoom, 2000);
    }

    // Unsaved edits: the Close Image question first; Yes shows the file as
    // it is, No leaves the edits and no slideshow.
    void unsaved_edits_ask_first_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void unsaved_edits_ask_first() {
        QFETCH(bool, yes);
        set_interval(60);
        Quorvane window;
        window.show();
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);
        const auto box = modal::answer_message_box(yes ? QMessageBox::Yes : QMessageBox::No);
        window.start_slideshow();
        QVERIFY(box->seen);
        QCOMPARE(box->title, QString("Close Image"));
        QCOMPARE(window.is_slideshow_running(), yes);
        QCOMPARE(window.document.has_unsaved_changes, !yes);
        QCOMPARE(window.document.current_image->width(), yes ? 40 : 20);
        window.stop_slideshow();
    }

    // An edit key in the slideshow stops it; the edit is made on the image
    // shown, in the window given back.
    void an_edit_stops_it() {
        set_interval(60);
        Quorvane window;
        window.show();
        open_in(window, QDir(dir_.path()).filePath("b.png"));
        QVERIFY(make_active(window));
        window.start_slideshow();
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!window.is_slideshow_running());
        QVERIFY(!window.isFullScreen());
        QVERIFY(window.document.has_unsaved_changes);
        QCOMPARE(window.document.current_image->width(), 20);
        QCOMPARE(name_of(window), QString("b.png"));
    }

    // Close Image (its shortcut works in the slideshow) leaves nothing to
    // show: the window comes back with the placeholder.
    void closing_the_image_ends_it() {
        set_interval(60);
        Quorvane window;
        window.show();
        open_in(window, QDir(dir_.path()).filePath("a.png"));
        QVERIFY(make_active(window));
        const WindowLook before = look_of(window);
        window.start_slideshow();
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!window.document.current_image);
        QVERIFY(!window.is_slideshow_running());
        QCOMPARE(look_of(window), before);
    }

    void without_an_image_warns() {
        Quorvane window;
        const auto box = modal::answer_message_box(QMessageBox::Ok);
        window.start_slideshow();
        QVERIFY(box->seen);
        QCOMPARE(box->text, QString("No image loaded"));
        QVERIFY(!window.is_slideshow_running());
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(SlideshowTest)
#include "test_slideshow.moc"
