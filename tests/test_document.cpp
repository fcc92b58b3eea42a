// The main window and its document: construction, summary, opening and
// Close Image, driven through the real dialogs.

#include "app/DarkPalette.h"
#include "app/Quorvane.h"
#include "app/WindowPlacement.h"
#include "document/BusyIndicator.h"
#include "document/Summary.h"
#include "editing/ConvertDialog.h"
#include "editing/CropDialog.h"
#include "editing/ResizeDialog.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageEncoder.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/StatusPaintLog.h"
#include "support/WindowDriver.h"
#include "view/DisplayPixmap.h"
#include "view/ImageView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusTipEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QHeaderView>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

// Every entry of `menu` as "text|shortcut", separators as "—", submenus as
// "▸ title".
QStringList entries_of(const QMenu* menu) {
    // Each entry becomes "text|shortcut", with the shortcut in its portable text, or "text|" with
    // nothing after the bar when there is no shortcut. For example, "Open...|Ctrl+O" or "Show in
    // Folder|". A submenu gives "▸ title" and a separator gives "—".
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) entries << QStringLiteral("—");
        else if (action->menu()) entries << QStringLiteral("▸ ") + shown_text(action->text());
        else entries << shown_text(action->text()) + QLatin1Char('|') + action->shortcut().toString();
    }
    return entries;
}

QMenu* menu_named(QWidget* owner, const QString& title) {
    // findChildren reaches nested menus too, so submenus such as Rotate, Flip and Transparency are
    // found by title. The first match wins, and nullptr comes back when none matches.
    for (QMenu* menu : owner->findChildren<QMenu*>()) {
        if (shown_text(menu->title()) == title) return menu;
    }
    return nullptr;
}

// Everything Open must leave alone when it fails.
struct DocumentSnapshot {
    QString mode;
    QSize size;
    std::optional<QString> path;
    // QPixmap's cacheKey changes when the pixmap is replaced or altered. An equal key after a
    // failed open shows that the same pixmap is still held.
    qint64 pixmap_key = 0;
    bool unsaved = false;
    qsizetype undo = 0;
    qsizetype redo = 0;
    QString title;
    QString status;
    QSize label_size;

    explicit DocumentSnapshot(const Quorvane& window)
        : mode(window.document.current_image ? window.document.current_image->mode() : QString()),
          size(window.document.current_image ? QSize(window.document.current_image->width(), window.document.current_image->height()) : QSize()),
          path(window.document.current_file_path),
          pixmap_key(window.document.current_pixmap.cacheKey()),
          unsaved(window.document.has_unsaved_changes),
          undo(window.document.undo_stack.size()),
          redo(window.document.redo_stack.size()),
          title(window.windowTitle()),
          status(window.status_bar->currentMessage()),
          label_size(window.image_label->shown_size()) {}

    // Every field is compared. The snapshot has no text form for QCOMPARE, so callers use QVERIFY
    // on this.
    bool operator==(const DocumentSnapshot& other) const {
        return mode == other.mode && size == other.size && path == other.path && pixmap_key == other.pixmap_key &&
               unsaved == other.unsaved && undo == other.undo && redo == other.redo && title == other.title &&
               status == other.status && label_size == other.label_size;
    }
};

}  // namespace

// Each row builds its own Quorvane, so one row's document, answers or window state do not reach
// the next. The exceptions are the shared fixtures in dir_ and the application's cursor stack.
class DocumentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        modal::cancel_pending();
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }

    void initTestCase() {
        // As main() does before any window is made.
        apply_dark_application_style();
        QVERIFY(dir_.isValid());
        // The last argument, 300, comes back as "DPI: 300x300" in the summaries checked below.
        // second.jpg is written without one.
        fixtures::write_vips(dir_.filePath("photo.png"), 60, 40, 3, QString(), 300);
        fixtures::write_vips(dir_.filePath("second.jpg"), 50, 30, 3);
    }

    void first_window_is_empty_and_themed() {
        Quorvane window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane - Tallowmere"));
        QCOMPARE(window.image_label->text(), QStringLiteral("No image loaded"));
        QVERIFY(window.image_label->styleSheet().contains(QLatin1String("#888888")));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
        QCOMPARE(window.minimumSize(), QSize(800, 600));
        QCOMPARE(window.size(), QSize(1024, 768));
        QVERIFY(window.styleSheet().contains(QLatin1String("QMainWindow { background-color: #1e1e1e; }")));
        QCOMPARE(window.max_history, 20);
        QVERIFY(!window.document.current_image && !window.document.current_file_path && window.document.current_pixmap.isNull());
        // The view is the dark scroll area, not the label's light default.
        window.show();
        const QImage view = window.scroll_area->grab().toImage();
        // Pixel (5, 5) lies in the empty view, so it shows the scroll area's own background.
        QCOMPARE(QColor(view.pixel(5, 5)), QColor(0x25, 0x25, 0x25));
    }

    // ---- The window on its screen ----------------------------------------------

    void window_geometry_fits_the_screen_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        // A frame of 4 at the sides and bottom and 28 on top makes the framed 1024 × 768 window
        // 1032 × 800.
        const QRect first(100, 100, 1024, 768);
        const QMargins frame(4, 28, 4, 4);
        QTest::newRow("room enough: as asked") << first << frame << QRect(0, 0, 1920, 1170) << first;
        // The framed height of 800 just fills an 800-high screen, so the top moves from 100 to 0 +
        // 28 = 28 and the size is kept.
        QTest::newRow("1280 x 800: moved up, size kept")
            << first << frame << QRect(0, 0, 1280, 800) << QRect(100, 28, 1024, 768);
        // With no frame, y = 800 − 768 = 32 places the window's bottom on the screen's.
        QTest::newRow("without a frame") << first << QMargins() << QRect(0, 0, 1280, 800) << QRect(100, 32, 1024, 768);
        // The screen's free area starts at 32 and is 768 high. 800 framed rows do not fit, so the
        // height becomes 768 − 32 = 736 and the top 32 + 28 = 60.
        QTest::newRow("a panel on top: shorter, below it")
            << first << frame << QRect(0, 32, 1280, 768) << QRect(100, 60, 1024, 736);
        // 1000 − 4 − 4 leaves 992 for the width, and x = 0 + 4. The height fits, so y stays at
        // 100.
        QTest::newRow("narrow: shrinks to the width there is")
            << first << frame << QRect(0, 0, 1000, 900) << QRect(4, 100, 992, 768);
        // The right edge must be at 1920 − 4, so x = 1916 − 1024 = 892.
        QTest::newRow("off the right edge: moved left")
            << QRect(1500, 100, 1024, 768) << frame << QRect(0, 0, 1920, 1080) << QRect(892, 100, 1024, 768);
        // Placement is relative to the screen's origin: x = 1920 + 4, and y is pushed up to 28 as
        // on the single 1280 × 800 screen.
        QTest::newRow("second screen to the right")
            << first << frame << QRect(1920, 0, 1280, 800) << QRect(1924, 28, 1024, 768);
        // Even the minimum 800 × 600 does not fit, so the window takes all the room there is: 640
        // − 8 = 632 by 480 − 32 = 448.
        QTest::newRow("a screen smaller than the minimum: all of it")
            << first << frame << QRect(0, 0, 640, 480) << QRect(4, 28, 632, 448);
        // A request below the minimum is raised to 800 × 600, and its framed size still fits at
        // (100, 100).
        QTest::newRow("too small a request still gets the minimum")
            << QRect(100, 100, 300, 200) << frame << QRect(0, 0, 1280, 800) << QRect(100, 100, 800, 600);
    }

    void window_geometry_fits_the_screen() {
        QFETCH(QRect, wanted);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // The arguments are what was asked for, the frame around it, the minimum size and the
        // screen's free area. The result is the client rectangle, without the frame.
        const QRect placed = fit_window_geometry(wanted, frame, QSize(800, 600), available);
        QCOMPARE(placed, expected);
        // This must hold on every row: the window together with its frame lies wholly inside the
        // free area.
        QVERIFY(available.contains(placed.marginsAdded(frame)));
    }

    // The suite runs this on a 1280 × 800 screen and at scale factor 2 on a
    // 2560 × 1600 one (tests/CMakeLists.txt), where 1024 × 768 at (100, 100)
    // would put the status line below the edge.
    void first_window_fits_its_screen() {
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                .arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
                                .arg(available.width()).arg(available.height())));
        const QMargins frame = window.windowHandle()->frameMargins();
        // room is what the screen's free area leaves for the window once the frame's margins are
        // taken off.
        const QSize room = available.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
        // The first size where it fits; only a side the screen cannot hold shrinks.
        QCOMPARE(window.width(), std::min(1024, room.width()));
        QCOMPARE(window.height(), std::min(768, room.height()));
        // The asked-for position is checked only when the whole frame fits there. Otherwise the
        // window has been moved, and only its size is checked.
        if (available.contains(QRect(100, 100, 1024, 768).marginsAdded(frame))) {
            QCOMPARE(window.geometry().topLeft(), QPoint(100, 100));
        }
        // The minimum size is lowered too, where the screen is too small for 800 × 600, or the
        // window could not be made as small as the screen.
        QCOMPARE(window.minimumSize(), QSize(800, 600).boundedTo(room));
        // The status line is on the screen.
        const QRect status(window.status_bar->mapToGlobal(QPoint(0, 0)), window.status_bar->size());
        QVERIFY(available.contains(status));
    }

    // ---- The status line ---------------------------------------------------

    void the_summary_comes_back_when_the_line_empties_data() {
        QTest::addColumn<bool>("with_image");
        QTest::addColumn<QString>("emptied_by");
        for (const bool with_image : {true, false}) {
            const char* document = with_image ? "image" : "no image";
            // Each way of emptying the line is run with and without an open image. addRow builds
            // the row name from the format string.
            QTest::addRow("timed message runs out, %s", document) << with_image << "timeout";
            QTest::addRow("status tip ends, %s", document) << with_image << "tip";
            QTest::addRow("menu entry hovered, %s", document) << with_image << "menu";
        }
    }

    void the_summary_comes_back_when_the_line_empties() {
        QFETCH(bool, with_image);
        QFETCH(QString, emptied_by);
        Quorvane window;
        window.show();
        if (with_image) open_in(window, dir_.filePath("photo.png"));
        const QString summary =
            with_image ? QStringLiteral("photo.png | 60x40 | RGB | PNG | DPI: 300x300") : QStringLiteral("Ready");
        QCOMPARE(window.status_bar->currentMessage(), summary);
        if (emptied_by == QLatin1String("timeout")) {
            // The message lasts 50 ms and then empties the line. The summary must come back
            // without any other event.
            window.status_bar->showMessage(QStringLiteral("No next image in this folder"), 50);
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("No next image in this folder"));
        } else if (emptied_by == QLatin1String("tip")) {
            // What a menu sends while the pointer is on an entry with a tip,
            // then an empty tip as the pointer leaves it.
            QStatusTipEvent on(QStringLiteral("Opens an image file"));
            // A status tip sent to the menu bar must end up on the status line, as the comparison
            // after it checks.
            QApplication::sendEvent(window.menuBar(), &on);
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Opens an image file"));
            // The empty tip clears the line. That empty line is what must bring the summary back.
            QStatusTipEvent off{QString()};
            QApplication::sendEvent(window.menuBar(), &off);
        } else {
            // A menu shows the tip of the entry under the pointer; ours have
            // none, so each hover sends an empty one.
            QMenu* file = menu_named(&window, QStringLiteral("File"));
            // Without a tip of its own the action sends an empty one. A plain hover would
            // otherwise leave the line blank until the next command.
            file->actions().first()->showStatusText(window.menuBar());
        }
        // One second of event processing easily covers the 50 ms timeout and the events of the
        // other two ways.
        QTRY_COMPARE_WITH_TIMEOUT(window.status_bar->currentMessage(), summary, 1000);
        QVERIFY(window.status_bar->isVisible());
    }

    // ---- The toolbar's overflow ---------------------------------------------

    // At the smallest window the last buttons go behind "»": a button like
    // the others, its glyph light on it.
    void toolbar_overflow_looks_like_a_button() {
        Quorvane window;
        window.show();
        // At the minimum size the toolbar cannot hold all its buttons, so Qt shows its extension
        // button.
        window.resize(window.minimumSize());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* toolbar = window.findChild<QToolBar*>();
        // qt_toolbar_ext_button is the object name Qt gives the toolbar's extension button.
        auto* overflow = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(overflow);
        // The extension button appears only once the toolbar is laid out at the new size, so
        // events are processed until then.
        QTRY_VERIFY(overflow->isVisible());
        const QImage image = overflow->grab().toImage();
        int fill = 0;
        int border = 0;
        int light = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour(image.pixel(x, y));
                if (colour == QColor(0x3c, 0x3c, 0x3c)) ++fill;
                if (colour == QColor(0x55, 0x55, 0x55)) ++border;
                if (colour.lightness() > 0xc0) ++light;
            }
        }
        // More than a quarter of the grabbed pixels must be the buttons' fill colour.
        QVERIFY2(fill > image.width() * image.height() / 4, "not the buttons' #3c3c3c");
        // At least as many border pixels as the button is high, about one full side.
        QVERIFY2(border >= image.height(), "no #555555 border");
        QVERIFY2(light > 4, "the glyph does not show");
    }

    // ---- File dialogs ------------------------------------------------------

    void file_dialogs_open_large_and_keep_the_users_size() {
        Quorvane window;
        window.show();
        const QRect available = window.screen()->availableGeometry();
        auto sizes = std::make_shared<QList<QSize>>();
        auto frames = std::make_shared<QList<QRect>>();
        // The handler records the dialog's size and frame, resizes it when asked to, and rejects
        // it so the command returns. It captures the shared lists by value, so they outlive the
        // handler, whenever it runs.
        const auto note_then_resize = [sizes, frames](QSize to) {
            return [sizes, frames, to](QFileDialog* dialog) {
                *sizes << dialog->size();
                *frames << dialog->frameGeometry();
                if (to.isValid()) dialog->resize(to);
                dialog->reject();
            };
        };
        // The first Open records the first size shown and then makes it 700 × 500, as a user
        // dragging the dialog would.
        modal::on_next_of<QFileDialog>(note_then_resize(QSize(700, 500)));
        window.open_image();
        // The second Open only records, to show the size the window kept from the first.
        modal::on_next_of<QFileDialog>(note_then_resize(QSize()));
        window.open_image();
        // An image is opened so that Save As has something to save and shows its dialog.
        open_in(window, dir_.filePath("photo.png"));
        // Every column of the file list shows its texts whole.
        auto cut_columns = std::make_shared<QStringList>();
        modal::on_next_of<QFileDialog>([sizes, cut_columns](QFileDialog* dialog) {
            *sizes << dialog->size();
            auto* details = dialog->findChild<QTreeView*>();
            // Detail view shows the columns whose widths are checked below.
            dialog->setViewMode(QFileDialog::Detail);
            // The folder is read in the background; photo.png is listed.
            if (!details || !QTest::qWaitFor([details] { return details->model()->rowCount(details->rootIndex()) > 0; })) {
                *cut_columns << QStringLiteral("no file listed");
            }
            // Column 1 onwards is checked, so the name column, which may cut long names, is left
            // out. The loop also stops at once when no tree view was found.
            for (int column = 1; details && column < details->header()->count(); ++column) {
                // What the view needs for the column's texts (public through its base).
                const int needed = static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(column);
                // A column narrower than its contents' size hint would cut its texts. Its header
                // title is recorded for the failure message.
                if (details->header()->sectionSize(column) < needed) {
                    *cut_columns << details->model()->headerData(column, Qt::Horizontal).toString();
                }
            }
            dialog->reject();
        });
        window.save_image_as();
        QVERIFY2(cut_columns->isEmpty(), qPrintable(cut_columns->join(QStringLiteral(", "))));
        // Three dialogs: two Opens and the Save As.
        QCOMPARE(sizes->size(), 3);
        // Large enough for the name, size, type and date columns, and all
        // of it, frame included, on the screen.
        QVERIFY(available.contains(frames->at(0)));
        // On a screen with room the first size is exactly 900 × 560. A smaller screen only needs
        // at least 700 wide.
        if (available.width() >= 1000 && available.height() >= 700) QCOMPARE(sizes->at(0), QSize(900, 560));
        else QVERIFY(sizes->at(0).width() >= 700);
        // What the user made it is the size from then on, Save As included.
        QCOMPARE(sizes->at(1), QSize(700, 500));
        // The Save As dialog opens at the size the user gave the Open dialog, so both dialogs
        // share one remembered size.
        QCOMPARE(sizes->at(2), QSize(700, 500));
    }

    // Message boxes, the About box and both file dialogs are dark, not the
    // light default beside the dark window; grabbed while they are up.
    void standard_dialogs_are_dark_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("warning box") << "warning";
        QTest::newRow("About box") << "about";
        QTest::newRow("open dialog") << "open";
        QTest::newRow("save dialog") << "save";
    }

    void standard_dialogs_are_dark() {
        QFETCH(QString, dialog);
        Quorvane window;
        window.show();
        // Save As needs an open image. Without one, the command shows a warning instead of the
        // dialog.
        if (dialog == QLatin1String("save")) open_in(window, dir_.filePath("photo.png"));
        auto colours = std::make_shared<QList<QColor>>();
        // This records the pixel drawn at (2, 2), then the palette's window and text colours. What
        // is drawn is checked alongside what the palette says.
        const auto grab = [colours](QWidget* widget) {
            const QImage image = widget->grab().toImage();
            *colours << QColor(image.pixel(2, 2)) << widget->palette().color(QPalette::Window)
                     << widget->palette().color(QPalette::WindowText);
        };
        if (dialog == QLatin1String("open") || dialog == QLatin1String("save")) {
            modal::on_next_of<QFileDialog>([grab](QFileDialog* box) {
                grab(box);
                box->reject();
            });
        } else {
            modal::on_next_of<QMessageBox>([grab](QMessageBox* box) {
                grab(box);
                box->accept();
            });
        }
        // Saving with no image open shows the warning box.
        if (dialog == QLatin1String("warning")) window.save_image();  // "No image to save"
        else if (dialog == QLatin1String("about")) window.show_about();
        else if (dialog == QLatin1String("open")) window.open_image();
        else window.save_image_as();

        // Exactly three colours come from one grab, so the dialog appeared once and was grabbed.
        QCOMPARE(colours->size(), 3);
        const QColor dark(0x2b, 0x2b, 0x2b);
        QCOMPARE(colours->at(0), dark);  // what is drawn
        QCOMPARE(colours->at(1), dark);
        QCOMPARE(colours->at(2), QColor(Qt::white));
    }

    void menus_hold_every_entry_in_order() {
        Quorvane window;
        // The lambda is called at once, so titles can be a const list built in place.
        const QStringList titles = [&] {
            QStringList list;
            for (QAction* action : window.menuBar()->actions()) list << shown_text(action->text());
            return list;
        }();
        QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Help"}));
        // The expected lists give every entry in order, so an added, removed or moved entry, or a
        // changed shortcut, fails here.
        QCOMPARE(entries_of(menu_named(&window, "File")),
                 (QStringList{"Open...|Ctrl+O", "▸ Open Recent", "Save|Ctrl+S", "Save As...|Ctrl+Shift+S", "—",
                              "Rename…|F2", "Move to Trash|Del", "Show in Folder|", "—", "Print…|Ctrl+P",
                              "Print Preview…|", "—", "Close Image|Ctrl+W", "—",
                              "Exit|Ctrl+Q"}));
        QCOMPARE(entries_of(menu_named(&window, "Edit")),
                 (QStringList{"Undo|Ctrl+Z", "Redo|Ctrl+Y", "—", "Copy|Ctrl+C", "Paste|Ctrl+V", "—", "▸ Rotate", "▸ Flip", "—", "Resize...|", "Crop...|",
                              "—", "Change DPI...|", "Convert Format...|"}));
        QCOMPARE(entries_of(menu_named(&window, "Rotate")),
                 (QStringList{"Rotate 90° Clockwise|Ctrl+R", "Rotate 90° Counter-Clockwise|Ctrl+Shift+R", "Rotate 180°|"}));
        QCOMPARE(entries_of(menu_named(&window, "Flip")),
                 (QStringList{"Flip Horizontal|Ctrl+H", "Flip Vertical|Ctrl+Shift+H"}));
        QCOMPARE(entries_of(menu_named(&window, "View")),
                 (QStringList{"Zoom In|Ctrl++", "Zoom Out|Ctrl+-", "Actual Size|Ctrl+0", "Fit to Window|F",
                              "Full Screen|F11", "▸ Transparency", "—", "Color Management|", "Display Profile…|", "—",
                              "Play Animation|Space", "Next Frame|Ctrl+PgDown", "Previous Frame|Ctrl+PgUp", "—",
                              "Next Image|PgDown", "Previous Image|PgUp", "First Image|Home", "Last Image|End", "—",
                              "Slideshow|F5", "Slideshow Interval|", "Loop Slideshow|"}));
        QCOMPARE(entries_of(menu_named(&window, "Transparency")), (QStringList{"White|", "Checkerboard|", "Dark|"}));
        QCOMPARE(entries_of(menu_named(&window, "Help")), (QStringList{"Image Information|Ctrl+I", "—", "About|"}));
    }

    // Every menu and entry underlines a letter for Alt, and no two in one
    // menu (the menu bar counting as one) the same. Open Recent's files
    // keep their names as they are.
    void every_menu_entry_has_a_mnemonic_of_its_own() {
        Quorvane window;
        int checked = 0;
        // The lambda is held in a std::function so it can call itself for submenus.
        std::function<void(const QString&, const QList<QAction*>&)> check = [&](const QString& where,
                                                                                 const QList<QAction*>& actions) {
            // Letters taken are kept per menu. A fresh map is made for each call, so the same
            // letter may be used in two different menus.
            QHash<QChar, QString> taken;
            for (QAction* action : actions) {
                // Separators are passed over, and so are entries whose data() holds a QString, as
                // Open Recent's file entries are expected to.
                if (action->isSeparator() || action->data().typeId() == QMetaType::QString) continue;
                const QString text = shown_text(action->text());
                const QChar key = mnemonic_of(action->text());
                QVERIFY2(!key.isNull(), qPrintable(where + " ▸ " + text + " has no mnemonic"));
                // On a clash, the message names both entries and the letter they share.
                QVERIFY2(!taken.contains(key),
                         qPrintable(where + ": " + taken.value(key) + " and " + text + " both take " + key));
                taken.insert(key, text);
                ++checked;
                // A submenu's entries are checked as a menu of their own after its title takes its
                // letter in the parent.
                if (QMenu* menu = action->menu()) check(where + " ▸ " + text, menu->actions());
                // The walk stops after the first failure, so one clash is not followed by a flood
                // of others.
                if (QTest::currentTestFailed()) return;
            }
        };
        check(QStringLiteral("menu bar"), window.menuBar()->actions());
        // At least 40 entries must have been checked, so an empty or cut-short walk cannot pass.
        QVERIFY(checked > 40);
    }

    // Alt and a menu's letter open it, as in any desktop program.
    void alt_and_a_letter_open_the_menu_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("key");
        QTest::newRow("File") << "File" << int(Qt::Key_F);
        QTest::newRow("Edit") << "Edit" << int(Qt::Key_E);
        QTest::newRow("View") << "View" << int(Qt::Key_V);
        QTest::newRow("Help") << "Help" << int(Qt::Key_H);
    }

    void alt_and_a_letter_open_the_menu() {
        QFETCH(QString, title);
        QFETCH(int, key);
        Quorvane window;
        window.show();
        window.activateWindow();
        // Key events go to the active window, so the window must be active before Alt and a letter
        // are sent.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QMenu* menu = menu_named(&window, title);
        QVERIFY(menu);
        QVERIFY(!menu->isVisible());
        // The keys go to a widget inside the window, as they would with focus there.
        QTest::keyClick(window.image_label, Qt::Key(key), Qt::AltModifier);
        QVERIFY(menu->isVisible());
        // The open menu is hidden so its popup does not stay up after the row.
        menu->hide();
    }

    void toolbar_holds_every_button_in_order() {
        Quorvane window;
        const auto toolbars = window.findChildren<QToolBar*>();
        QCOMPARE(toolbars.size(), 1);
        // The toolbar cannot be moved by the user.
        QVERIFY(!toolbars.front()->isMovable());
        QStringList items;
        for (QAction* action : toolbars.front()->actions()) {
            if (action->isSeparator()) {
                items << QStringLiteral("|");
            } else if (auto* button = qobject_cast<QPushButton*>(toolbars.front()->widgetForAction(action))) {
                items << button->text();
            }
        }
        QCOMPARE(items, (QStringList{"📂 Open", "💾 Save", "✖️ Close", "|", "↶ Undo", "↷ Redo", "|", "↻ Rotate",
                                     "⇄ Flip H", "|", "📐 Resize", "✂️ Crop", "|", "🔍 DPI", "🔄 Convert", "|",
                                     "ℹ️ Info"}));
    }

    void about_names_the_version() {
        Quorvane window;
        auto record = modal::answer_message_box(QMessageBox::Ok);
        window.show_about();
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("About Quorvane"));
        // The About text must carry the version and start with the program's name as a heading.
        QVERIFY(record->text.contains(QLatin1String("<p>Version 1.0.0</p>")));
        QVERIFY(record->text.startsWith(QLatin1String("<h2>Quorvane</h2>")));
    }

    void resolution_is_rounded_ties_to_even() {
        // Halves go to the even neighbour: 71.5 → 72 and 72.5 → 72. A missing resolution reads as
        // 72 × 72.
        QCOMPARE(resolution_text(Resolution{71.5, 72.5}), QStringLiteral("72x72"));
        QCOMPARE(resolution_text(std::nullopt), QStringLiteral("72x72"));
        // 299.9994 rounds to 300, and 150.5 is a tie that goes to the even 150.
        QCOMPARE(resolution_text(Resolution{299.9994, 150.5}), QStringLiteral("300x150"));
        // 0.5 → 0 and 1.5 → 2, the even choice each time.
        QCOMPARE(resolution_text(Resolution{0.5, 1.5}), QStringLiteral("0x2"));
    }

    void open_shows_the_image_fitted_with_its_summary() {
        Quorvane window;
        window.show();
        // The view, at 500 × 400, is larger than the 60 × 40 picture, so fitting keeps it at its
        // own size rather than enlarging it.
        window.scroll_area->resize(500, 400);
        open_in(window, dir_.filePath("photo.png"));
        QVERIFY(window.document.current_image);
        QCOMPARE(*window.document.current_file_path, dir_.filePath("photo.png"));
        QCOMPARE(window.document.current_pixmap.size(), QSize(60, 40));
        QCOMPARE(window.image_label->shown_size(), QSize(60, 40));
        QCOMPARE(shown_title(window), QStringLiteral("photo.png - Quorvane - Tallowmere"));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("photo.png | 60x40 | RGB | PNG | DPI: 300x300"));
        // Opening moves the folder remembered for the next dialog to the file's own.
        QCOMPARE(window.last_directory, dir_.path());
        QVERIFY(!window.document.has_unsaved_changes);
    }

    // A PNG without pHYs holds no resolution: nothing for Save to write back
    // or for the DPI dialog to start from but the usual 72 × 72.
    // "[*]" is where Qt puts the modified mark; one in the file's own name
    // shows as written.
    void a_name_holding_the_mark_placeholder_shows_as_written() {
        QTemporaryDir work;
        // The file is copied into a folder of its own, so the odd name does not show up in the
        // shared folder's listings.
        const QString path = work.filePath(QStringLiteral("odd[*].png"));
        QVERIFY(QFile::copy(dir_.filePath("photo.png"), path));
        Quorvane window;
        open_in(window, path);
        QCOMPARE(shown_title(window), QStringLiteral("odd[*].png - Quorvane - Tallowmere"));
        window.rotate_image(90);
        // After an edit the unsaved mark '*' follows the name, while the literal "[*]" in the name
        // stays as written.
        QCOMPARE(shown_title(window), QStringLiteral("odd[*].png* - Quorvane - Tallowmere"));
    }

    void png_without_resolution_has_none() {
        // No resolution argument is given, so the file carries none.
        fixtures::write_vips(dir_.filePath("plain.png"), 20, 10, 3);
        Quorvane window;
        open_in(window, dir_.filePath("plain.png"));
        QVERIFY(window.document.current_image);
        QVERIFY(!window.document.current_image->dpi());
        // With no stored resolution the summary falls back to 72 × 72.
        QVERIFY(window.status_bar->currentMessage().endsWith(QLatin1String("DPI: 72x72")));
    }

    void png_named_ico_is_shown_in_the_icon_view() {
        // The extension is in capitals, so the icon handling must recognise .ICO regardless of
        // case.
        QFile::copy(dir_.filePath("photo.png"), dir_.filePath("PHOTO.ICO"));
        Quorvane window;
        open_in(window, dir_.filePath("PHOTO.ICO"));
        QVERIFY(window.document.current_image);
        // The format is read from the content, PNG, not from the name.
        QCOMPARE(window.document.current_image->format().value_or(QString()), QStringLiteral("PNG"));
        QCOMPARE(window.document.current_pixmap.size(), QSize(60, 40));
        // The icon view shows the picture 128 wide: 60 × 40 scaled to 128 wide gives 128 × 85,
        // since 40 × 128 / 60 = 85.3 is cut to 85.
        QCOMPARE(window.image_label->shown_size(), QSize(128, 85));
    }

    void icon_files_open_at_their_chosen_frame_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");      // of the picture written
        QTest::addColumn<QSize>("chosen");  // the frame Open adopts
        QTest::addColumn<QString>("message");
        // Seven square entries and the legacy 48 × 48 pair, which reads as one.
        QTest::newRow("icns from 1024") << "app.icns" << 1024 << QSize(512, 512)
                                        << "Loaded ICNS - selected 512x512 from 8 frames";
        QTest::newRow("ico from 300") << "app.ico" << 300 << QSize(256, 256)
                                      << "Loaded ICO - found 7 sizes, using largest: 256x256";
    }

    void icon_files_open_at_their_chosen_frame() {
        QFETCH(QString, name);
        QFETCH(int, side);
        QFETCH(QSize, chosen);
        QFETCH(QString, message);
        const QString path = dir_.filePath(name);
        // The icon file is written afresh for each row, from a square pattern with alpha of the
        // row's side.
        encode_image(raster_from_qimage(fixtures::pattern(side, side, QImage::Format_ARGB32)), path);
        Quorvane window;
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), chosen);
        QCOMPARE(window.document.current_pixmap.size(), chosen);
        // The view shows every chosen frame at 128 × 128, whatever its own size.
        QCOMPARE(window.image_label->shown_size(), QSize(128, 128));
        // The frame message follows the summary and replaces it for a while.
        QCOMPARE(window.status_bar->currentMessage(), message);
        QVERIFY(shown_title(window).startsWith(name + QStringLiteral(" - ")));
    }

    // A picture in a format no icon reader knows, named .ico, opens as the
    // file's one size, with the usual frame message.
    void heif_named_ico_opens_as_one_size() {
        const QString heif = dir_.filePath("picture.heic");
        try {
            fixtures::write_vips(heif, 20, 10, 3);
        } catch (const std::exception&) {
            // A machine whose libvips cannot write HEIF skips this test rather than failing it.
            QSKIP("libheif here has no HEIF encoder");
        }
        const QString path = dir_.filePath("picture.ico");
        // The HEIF file is renamed to .ico, so the name claims an icon while the content is HEIF.
        QVERIFY(QFile::rename(heif, path));
        Quorvane window;
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QCOMPARE(window.document.current_image->format().value_or(QString()), QStringLiteral("HEIF"));
        // The one size read is reported in the same message form as a real ICO.
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Loaded ICO - found 1 sizes, using largest: 20x10"));
        // 20 × 10 scaled to 128 wide gives 128 × 64.
        QCOMPARE(window.image_label->shown_size(), QSize(128, 64));
    }

    void open_cancelled_changes_nothing() {
        Quorvane window;
        // The folder the window starts in is remembered, so the test can show that a cancelled
        // dialog does not move it.
        const QString start = window.last_directory;
        modal::answer_file_dialog(QString());
        window.open_image();
        QVERIFY(!window.document.current_image);
        QCOMPARE(window.last_directory, start);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
    }

    void failed_open_leaves_the_document_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        const QByteArray png = fixtures::read_bytes(dir_.filePath("photo.png"));
        // Every row but the broken ICNS ones expects the generic "Error" box.
        QTest::newRow("zero bytes") << "empty.png" << QByteArray() << "Error";
        QTest::newRow("truncated png") << "cut.png" << png.left(png.size() / 2) << "Error";
        QTest::newRow("text named .png") << "text.png" << QByteArray("hello") << "Error";
        QTest::newRow("broken icns") << "broken.icns" << QByteArray("icns\0\0\0\x10garbage!", 16) << "ICNS Format Error";
        // This row's bytes are unused. The test writes the file itself so the dialog accepts it,
        // then removes it.
        QTest::newRow("removed before reading") << "gone.png" << QByteArray() << "Error";
        // Names are shown as they are, never read as markup.
        QTest::newRow("markup in an icns name") << "<b>Big.icns" << QByteArray("icns\0\0\0\x10garbage!", 16)
                                                << "ICNS Format Error";
        QTest::newRow("markup in a png name") << "<i>text.png" << QByteArray("<b>hello</b>") << "Error";
    }

    void failed_open_leaves_the_document() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        const QByteArray png = fixtures::read_bytes(dir_.filePath("photo.png"));
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(name);
        // gone.png is not written here. Its file is made just before the dialog.
        if (name != QLatin1String("gone.png")) fixtures::write_bytes(path, bytes);

        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        // The document is edited first, so opening has history and the unsaved flag to keep when
        // it fails.
        window.rotate_image(90);  // an edit: history and the unsaved flag
        QVERIFY(window.document.has_unsaved_changes);
        const DocumentSnapshot before(window);

        // Yes to giving up the edit, then the failure.
        const auto records = modal::answer_message_boxes({QMessageBox::Yes, QMessageBox::Ok});
        const auto& record = records.last();
        if (name == QLatin1String("gone.png")) {
            // The file dialog accepts only files that exist: choose it, then
            // remove it before Open reads it.
            fixtures::write_bytes(path, png);
            modal::on_next_of<QFileDialog>([path](QFileDialog* dialog) {
                // The file exists while the dialog checks the selection, and is removed right
                // after accept, before Open reads it.
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();
                QFile::remove(path);
            });
            window.open_image();
        } else {
            open_in(window, path);
        }

        QCOMPARE(records.first()->title, QStringLiteral("Close Image"));
        // Both boxes show plain text, so a name such as "<b>Big.icns" appears with its angle
        // brackets rather than as bold.
        QCOMPARE(records.first()->format, Qt::PlainText);
        QVERIFY(record->seen);
        QCOMPARE(record->title, title);
        QCOMPARE(record->format, Qt::PlainText);
        if (title == QLatin1String("Error")) {
            QVERIFY2(record->text.startsWith(QLatin1String("Failed to open image:\n")), qPrintable(record->text));
            // The message carries more than its prefix, namely the cause.
            QVERIFY(record->text.size() > QStringLiteral("Failed to open image:\n").size());
        } else {
            QVERIFY2(record->text.startsWith(QLatin1String("Error opening ICNS file: ")), qPrintable(record->text));
            QVERIFY(record->text.contains(QLatin1String("Qt Image Formats version is up to date: sudo apt install "
                                                        "--only-upgrade qt6-image-formats-plugins")));
        }
        // The failed open changed nothing in the document: not its image, pixmap, history, flag,
        // title, status or view size.
        QVERIFY(DocumentSnapshot(window) == before);
        // The remembered folder still moves to the failed file's folder, even though the document
        // was kept.
        QCOMPARE(window.last_directory, elsewhere.path());
    }

    void unreadable_file_fails_to_open() {
        // Root can read a file whatever its permissions, so the failure could not happen.
        if (geteuid() == 0) QSKIP("root reads every file");
        const QString path = dir_.filePath("locked.png");
        QFile::copy(dir_.filePath("photo.png"), path);
        // Only the owner's write permission is left, so the file cannot be read.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        Quorvane window;
        auto record = modal::answer_message_box(QMessageBox::Ok);
        open_in(window, path);
        QVERIFY(record->seen);
        QVERIFY(record->text.startsWith(QLatin1String("Failed to open image:\n")));
        QVERIFY(!window.document.current_image);
    }

    // ---- showing that a long command is at work ---------------------------

    // A timed message under a long command's own comes back for the time it
    // had left, never for good; one that ran out meanwhile stays gone.
    void busy_indicator_restores_a_timed_message_with_its_time_data() {
        QTest::addColumn<int>("timeout");  // 0: none
        QTest::addColumn<int>("work_ms");
        QTest::addColumn<QString>("after");
        QTest::newRow("untimed comes back for good") << 0 << 0 << "summary";
        QTest::newRow("timed comes back for what is left") << 1500 << 0 << "summary";
        // A 300 ms message under 600 ms of work runs out during it, so nothing comes back.
        QTest::newRow("timed, run out during the work") << 300 << 600 << "";
    }

    void busy_indicator_restores_a_timed_message_with_its_time() {
        QFETCH(int, timeout);
        QFETCH(int, work_ms);
        QFETCH(QString, after);
        QStatusBar bar;
        // A timeout of 0 gives QStatusBar a message with no time limit.
        bar.showMessage(QStringLiteral("summary"), timeout);
        {
            const BusyIndicator busy(&bar, QStringLiteral("Working..."));
            // msleep blocks without processing events, so the status bar's own timer cannot fire
            // while the indicator is up.
            QThread::msleep(ulong(work_ms));
        }
        // The indicator's destructor has run by now, so this is what it restored, or nothing.
        QCOMPARE(bar.currentMessage(), after);
        if (timeout == 0) {
            // Half a second of events shows that the untimed message stays rather than running
            // out.
            QTest::qWait(500);
            QCOMPARE(bar.currentMessage(), QStringLiteral("summary"));
        } else {
            // Gone within the time it had, not a moment later than that.
            QTRY_VERIFY_WITH_TIMEOUT(bar.currentMessage().isEmpty(), timeout + 1000);
        }
    }

    // Through the window: a confirmation, then a command that fails
    // before it shows anything of its own.
    void a_failed_command_leaves_no_stale_message_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("open of a damaged file") << "open";
        QTest::newRow("save that fails") << "save";
    }

    void a_failed_command_leaves_no_stale_message() {
        QFETCH(QString, command);
        QTemporaryDir work;
        const QString damaged = work.filePath("damaged.png");
        // The file starts with a PNG signature and then holds text, so it is taken for a PNG and
        // fails while decoding.
        fixtures::write_bytes(damaged, QByteArray("\x89PNG\r\n\x1a\nnot really"));
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        window.rotate_image(90);
        // This is the rotation's confirmation, a timed message. The failed command must not stop
        // it from running out.
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Rotated 90°"));
        if (command == QLatin1String("open")) {
            // Yes gives up the edit, and Ok closes the failure box.
            const auto records = modal::answer_message_boxes({QMessageBox::Yes, QMessageBox::Ok});
            open_in(window, damaged);
            QVERIFY(records.last()->seen);
        } else {
            // The document now belongs to a file in a folder that is gone.
            window.document.current_file_path = work.filePath("gone/photo.png");
            const auto box = modal::answer_message_box(QMessageBox::Ok);
            window.save_image();
            QVERIFY(box->seen);
            QVERIFY(box->text.startsWith(QLatin1String("Failed to save image:\n")));
        }
        // Once the confirmation runs out the line shows the summary again.
        QTRY_COMPARE_WITH_TIMEOUT(window.status_bar->currentMessage(),
                                  QStringLiteral("photo.png | 40x60 | RGB | PNG | DPI: 300x300"), 4000);
    }

    void busy_indicator_ends_exactly_once() {
        QStatusBar bar;
        bar.showMessage(QStringLiteral("before"));
        // A cross cursor is pushed first to stand for another owner's override. Whatever sits on
        // top later shows how many cursors the indicator took down.
        QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // someone else's
        {
            BusyIndicator busy(&bar, QStringLiteral("Working..."));
            // The indicator pushes the wait cursor over the existing override.
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            QCOMPARE(bar.currentMessage(), QStringLiteral("Working..."));
            // end() pops only its own cursor and puts back the message that was shown before.
            busy.end();
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
            QCOMPARE(bar.currentMessage(), QStringLiteral("before"));
            bar.showMessage(QStringLiteral("Done"));
        }
        // Leaving the scope after end() takes nothing more down and leaves
        // the command's own message.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Done"));
        try {
            const BusyIndicator busy(&bar, QStringLiteral("Failing..."));
            // The exception leaves the scope with the indicator still up.
            throw std::runtime_error("failed");
        } catch (const std::runtime_error&) {
            // Unwinding ended it before the handler runs, where the error box goes.
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
            QCOMPARE(bar.currentMessage(), QStringLiteral("Done"));
        }
        // The test pops its own cross cursor, leaving the application with no override.
        QApplication::restoreOverrideCursor();
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void open_shows_it_is_working_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fails");
        QTest::newRow("a photo opens") << "large.png" << false;
        QTest::newRow("a damaged file fails") << "damaged.png" << true;
    }

    void open_shows_it_is_working() {
        QFETCH(QString, name);
        QFETCH(bool, fails);
        const QString path = dir_.filePath(name);
        // The large picture makes opening take long enough to see. The damaged file has a PNG
        // signature followed by text.
        if (fails) fixtures::write_bytes(path, QByteArray("\x89PNG\r\n\x1a\nnot really"));
        else fixtures::write_vips(path, 1600, 1200, 3);

        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, dir_.filePath("photo.png"));
        const QString summary = window.status_bar->currentMessage();
        // The second argument gives each recorded paint a note, here the path of the document open
        // at that moment.
        const StatusPaintLog log(window.status_bar, [&window] { return window.document.current_file_path.value_or(QString()); });
        // An override cursor of someone else's shows whether ours came off
        // exactly once: neither left up nor taken down twice.
        QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        // BlankCursor stands for "no box seen" until the handler overwrites it.
        auto cursor_at_box = std::make_shared<Qt::CursorShape>(Qt::BlankCursor);
        auto box_seen = std::make_shared<bool>(false);
        modal::on_next_of<QMessageBox>([cursor_at_box, box_seen](QMessageBox* box) {
            *box_seen = true;
            *cursor_at_box = QApplication::overrideCursor()->shape();
            // The handler presses the box's Ok button itself.
            box->button(QMessageBox::Ok)->click();
        });

        open_in(window, path);

        // Painted before the image was decoded and adopted: the window still
        // held the previous file.
        const auto busy = log.busy_paints(QStringLiteral("Opening %1...").arg(name));
        QVERIFY2(!busy.isEmpty(), "the message never reached the screen under the wait cursor");
        // The first busy paint was taken while photo.png was still the document, so the message
        // showed before the new file was adopted.
        QCOMPARE(busy.first().note, dir_.filePath("photo.png"));
        // The cross cursor is back on top, so the wait cursor came off once, no more and no less.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(*box_seen, fails);
        if (fails) {
            // The wait cursor was already gone when the error box appeared.
            QCOMPARE(*cursor_at_box, Qt::CrossCursor);
            // After a failure the previous file's summary is back on the line.
            QCOMPARE(window.status_bar->currentMessage(), summary);
            QCOMPARE(*window.document.current_file_path, dir_.filePath("photo.png"));
        } else {
            QCOMPARE(window.status_bar->currentMessage(),
                     QStringLiteral("%1 | 1600x1200 | RGB | PNG | DPI: 72x72").arg(name));
        }
    }

    void long_commands_show_they_are_working_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("result");
        QTest::newRow("rotate") << "rotate" << "Rotating..." << "Rotated 90°";
        QTest::newRow("flip") << "flip" << "Flipping..." << "Flipped horizontally";
        QTest::newRow("crop") << "crop" << "Cropping..." << "Cropped to 60x40";
        QTest::newRow("resize") << "resize" << "Resizing to 30x20..." << "Resized to 30x20";
        QTest::newRow("convert") << "convert" << "Converting to BMP..." << "Converted to BMP: converted.bmp";
        QTest::newRow("save") << "save" << "Saving photo.png..." << "Saved: photo.png";
        QTest::newRow("save as") << "save as" << "Saving copy.png..." << "Saved: copy.png";
    }

    void long_commands_show_they_are_working() {
        QFETCH(QString, command);
        QFETCH(QString, busy);
        QFETCH(QString, result);
        QTemporaryDir work;
        // The test works on a copy, so saving does not change the shared photo.png.
        const QString photo = work.filePath(QStringLiteral("photo.png"));
        QFile::copy(dir_.filePath("photo.png"), photo);
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, photo);
        const StatusPaintLog log(window.status_bar);
        // A cross cursor underneath shows, as in the tests above, that the command removed only
        // its own wait cursor.
        QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));

        // The handler clicks the dialog's own Ok button, so the dialog runs its usual accept path.
        auto ok = [](QDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); };
        if (command == QLatin1String("rotate")) {
            window.rotate_image(90);
        } else if (command == QLatin1String("flip")) {
            window.flip_image(QStringLiteral("horizontal"));
        } else if (command == QLatin1String("crop")) {
            modal::on_next_of<CropDialog>(ok);
            window.crop_image();
        } else if (command == QLatin1String("resize")) {
            modal::on_next_of<ResizeDialog>([ok](ResizeDialog* dialog) {
                // Setting the width to 30 on a 60 × 40 image gives 30 × 20, as the expected
                // messages show.
                dialog->width_spin->setValue(30);
                ok(dialog);
            });
            window.resize_image();
        } else if (command == QLatin1String("convert")) {
            modal::on_next_of<ConvertDialog>([ok](ConvertDialog* dialog) {
                dialog->format_combo->setCurrentText(QStringLiteral("BMP"));
                ok(dialog);
            });
            // The file dialog's answer is set up before the command, because the dialog comes up
            // after the Convert dialog.
            modal::answer_file_dialog(work.filePath(QStringLiteral("converted.bmp")));
            window.convert_format();
        } else if (command == QLatin1String("save")) {
            window.save_image();
        } else {
            modal::answer_file_dialog(work.filePath(QStringLiteral("copy.png")));
            window.save_image_as();
        }

        // The busy message must have been painted, not just set, while the wait cursor was up.
        QVERIFY2(!log.busy_paints(busy).isEmpty(), "the message never reached the screen under the wait cursor");
        QCOMPARE(window.status_bar->currentMessage(), result);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void open_after_an_edit_asks_and_starts_a_fresh_history() {
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        window.rotate_image(90);
        // Yes gives up the rotation, so the second file opens.
        auto question = modal::answer_message_box(QMessageBox::Yes);
        open_in(window, dir_.filePath("second.jpg"));
        QVERIFY(question->seen);
        QCOMPARE(question->title, QStringLiteral("Close Image"));
        QCOMPARE(window.document.current_image->width(), 50);
        QVERIFY(!window.document.has_unsaved_changes);
        // The new file starts with an empty history.
        QVERIFY(window.document.undo_stack.isEmpty());
        // Nothing of the first file comes back under the second's name.
        window.undo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Nothing to undo"));
        QCOMPARE(window.document.current_image->width(), 50);
        QCOMPARE(*window.document.current_file_path, dir_.filePath("second.jpg"));
    }

    void close_image_asks_only_with_unsaved_changes_data() {
        QTest::addColumn<bool>("edited");
        // Row 0 still sets up a Yes answer, so an unexpected question would be answered and then
        // fail the check on seen.
        QTest::addColumn<int>("answer");  // 0: none expected, -1: Escape
        QTest::addColumn<bool>("closed");
        QTest::newRow("unchanged: no question") << false << 0 << true;
        QTest::newRow("edited, Yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("edited, No") << true << int(QMessageBox::No) << false;
        QTest::newRow("edited, Escape") << true << -1 << false;
    }

    void close_image_asks_only_with_unsaved_changes() {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        if (edited) window.rotate_image(180);
        std::shared_ptr<modal::MessageRecord> record;
        if (answer == -1) record = modal::press_escape_on_message_box();
        else record = modal::answer_message_box(answer ? QMessageBox::StandardButton(answer) : QMessageBox::Yes);
        window.close_image();
        QCOMPARE(record->seen, answer != 0);
        if (answer != 0) {
            QCOMPARE(record->title, QStringLiteral("Close Image"));
            QCOMPARE(record->text, QStringLiteral("Close the current image? Any unsaved changes will be lost."));
            QCOMPARE(record->icon, QMessageBox::Question);
        }
        // The image is gone exactly when the row expects the close to happen.
        QCOMPARE(!window.document.current_image, closed);
        if (closed) {
            QVERIFY(!window.document.current_file_path && window.document.current_pixmap.isNull());
            QCOMPARE(window.image_label->text(), QStringLiteral("No image loaded"));
            QVERIFY(!window.image_label->has_picture());
            QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane - Tallowmere"));
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
            QVERIFY(window.document.undo_stack.isEmpty() && window.document.redo_stack.isEmpty() && !window.document.has_unsaved_changes);
            // Closing leaves the remembered folder where the opened file put it.
            QCOMPARE(window.last_directory, dir_.path());
        } else {
            QVERIFY(window.document.has_unsaved_changes);
            QCOMPARE(window.document.undo_stack.size(), 1);
        }
    }

    // Quitting must not throw away edits without asking: the window's close
    // button (a close event) and File ▸ Exit ask the Close Image question.
    void quitting_asks_only_with_unsaved_changes_data() {
        QTest::addColumn<bool>("exit_action");  // false: a close event
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");  // 0: none expected, -1: Escape
        QTest::addColumn<bool>("quits");
        for (const bool exit_action : {false, true}) {
            const char* how = exit_action ? "Exit" : "close event";
            QTest::addRow("%s, unchanged: no question", how) << exit_action << false << 0 << true;
            QTest::addRow("%s, edited, Yes", how) << exit_action << true << int(QMessageBox::Yes) << true;
            QTest::addRow("%s, edited, No", how) << exit_action << true << int(QMessageBox::No) << false;
            QTest::addRow("%s, edited, Escape", how) << exit_action << true << -1 << false;
        }
    }

    void quitting_asks_only_with_unsaved_changes() {
        QFETCH(bool, exit_action);
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, quits);
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, dir_.filePath("photo.png"));
        if (edited) window.rotate_image(90);
        std::shared_ptr<modal::MessageRecord> record;
        if (answer == -1) record = modal::press_escape_on_message_box();
        else record = modal::answer_message_box(answer ? QMessageBox::StandardButton(answer) : QMessageBox::Yes);

        if (exit_action) {
            QAction* exit = nullptr;
            for (QAction* action : menu_named(&window, "File")->actions()) {
                if (shown_text(action->text()) == QLatin1String("Exit")) exit = action;
            }
            QVERIFY(exit);
            // Exit is triggered as the menu would trigger it. When the answer allows quitting, the
            // window must be hidden.
            exit->trigger();
        } else {
            // A QCloseEvent starts accepted. The window ignores it to stay open.
            QCloseEvent event;
            QApplication::sendEvent(&window, &event);
            QCOMPARE(event.isAccepted(), quits);
            // sendEvent only delivers the event. Hiding the window after an accepted close is done
            // here by hand.
            if (quits) window.hide();  // what Qt does with an accepted close
        }

        QCOMPARE(record->seen, answer != 0);
        if (answer != 0) {
            QCOMPARE(record->title, QStringLiteral("Close Image"));
            QCOMPARE(record->text, QStringLiteral("Close the current image? Any unsaved changes will be lost."));
            QCOMPARE(record->icon, QMessageBox::Question);
        }
        // The window is hidden exactly when the row expects it to quit.
        QCOMPARE(window.isVisible(), !quits);
        // Staying keeps the edited document as it was.
        QVERIFY(window.document.current_image);
        QCOMPARE(window.document.has_unsaved_changes, edited);
        QCOMPARE(window.document.undo_stack.size(), edited ? 1 : 0);
    }

    void undo_after_close_reports_no_image() {
        Quorvane window;
        open_in(window, dir_.filePath("photo.png"));
        // The image is closed with no edit, so no question is asked.
        window.close_image();
        auto record = modal::answer_message_box(QMessageBox::Ok);
        // Undo with no image shows a warning box, not the "Nothing to undo" message.
        window.undo();
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Warning"));
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
    }

private:
    // The fixtures shared by the whole test object. The folder is removed when the test object is
    // destroyed.
    QTemporaryDir dir_;
};

// QTEST_MAIN supplies main(), creates the application object and runs the slots. The .moc include
// builds the meta-object for the Q_OBJECT class defined in this file.
QTEST_MAIN(DocumentTest)
#include "test_document.moc"
