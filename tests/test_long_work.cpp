// Long work through the real window: its progress on the status line,
// Cancel and Escape stopping it with everything left as it was, the window
// alive meanwhile and refusing commands that would change the document.

#include "app/Quorvane.h"
#include "editing/ConvertDialog.h"
#include "editing/ResizeDialog.h"
#include "imaging/vips/DecodeHelper.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/ImageView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <vips/vips8>

namespace {

// Big enough that encoding it as PNG takes well over the moment after
// which progress shows, on any machine the tests run on.
constexpr int NOISE_WIDTH = 4000;
constexpr int NOISE_HEIGHT = 3000;

QProgressBar* progress_bar(Quorvane& window) { return window.status_bar->findChild<QProgressBar*>(); }

QPushButton* cancel_button(Quorvane& window) {
    for (QPushButton* button : window.status_bar->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Cancel")) return button;
    }
    return nullptr;
}

// What a watch over running work saw: the percentages the bar showed, and
// whether the Cancel button showed beside it.
struct Watched {
    QList<int> values;
    bool cancel_shown = false;
    bool cancelled = false;
    // How far the bar got once Cancel was pressed, as a fraction, 1 for a
    // bar that no longer told (libvips past its last pixel).
    double furthest_after_cancel = 0;
};

// The work stopped soon after Cancel, well before its end.
bool stopped_soon(const Watched& seen) { return seen.furthest_after_cancel < 0.95; }

// Every few milliseconds while the window works: notes what the status line
// shows and, once `ready` says so, calls `stop` once.
class WorkWatch {
public:
    WorkWatch(Quorvane& window, std::function<bool(const Watched&)> ready, std::function<void()> stop)
        : window_(window), ready_(std::move(ready)), stop_(std::move(stop)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    Watched seen;

private:
    void look() {
        if (!window_.is_busy()) return;
        QProgressBar* bar = progress_bar(window_);
        if (bar && bar->isVisible()) {
            if (bar->maximum() > 0 && (seen.values.isEmpty() || seen.values.last() != bar->value())) {
                seen.values << bar->value();
            }
            if (seen.cancelled) {
                const double fraction = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 1.0;
                seen.furthest_after_cancel = std::max(seen.furthest_after_cancel, fraction);
            }
            const QPushButton* cancel = cancel_button(window_);
            seen.cancel_shown = seen.cancel_shown || (cancel && cancel->isVisible() && cancel->isEnabled());
        }
        if (!seen.cancelled && ready_(seen)) {
            seen.cancelled = true;
            stop_();
        }
    }
    Quorvane& window_;
    std::function<bool(const Watched&)> ready_;
    std::function<void()> stop_;
    QTimer timer_;
};

// The progress has shown and moved on at least once.
bool progress_advanced(const Watched& seen) {
    return seen.cancel_shown && seen.values.size() >= 2 && seen.values.last() > seen.values.first();
}

bool at_once_ready(const Watched&) { return true; }

void press_cancel(Quorvane& window) { cancel_button(window)->click(); }

// Escape goes to the active window, as the user's key press does; a file
// dialog that just closed may have left none active here.
void press_escape(Quorvane& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qFatal("the window did not become active");
    QTest::keyClick(window.image_label, Qt::Key_Escape);
}

// The helper processes running as children of this one.
int helper_children() {
    int count = 0;
    const QString me = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // "pid (name) state ppid ...": the name may hold spaces.
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (rest.value(1) == me && line.contains(QStringLiteral("(quorvane-decode)"))) ++count;
    }
    return count;
}

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        fixtures::write_noise_png(path("noise.png"), NOISE_WIDTH, NOISE_HEIGHT);
        fixtures::write_vips(path("small.png"), 64, 48, 3);
    }

    void init() {
        window_ = std::make_unique<Quorvane>();
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    void cleanup() {
        modal::cancel_pending();
        window_.reset();
    }

    void cancelling_a_save_leaves_the_file_as_it_was_data() {
        QTest::addColumn<QString>("convert_to");  // empty: File > Save
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("at_once");  // else once the progress has moved on
        QTest::newRow("save, Cancel button") << QString() << false << false;
        QTest::newRow("save, Escape") << QString() << true << false;
        QTest::newRow("convert to PNG, Cancel button") << QStringLiteral("PNG") << false << false;
        // Its palette is chosen only once the pixel pass is over.
        QTest::newRow("convert to GIF, Cancel button") << QStringLiteral("GIF") << false << true;
    }

    void cancelling_a_save_leaves_the_file_as_it_was() {
        QFETCH(QString, convert_to);
        QFETCH(bool, escape);
        QFETCH(bool, at_once);
        Quorvane& window = *window_;
        const QString source = path("noise.png");
        open_in(window, source);
        QCOMPARE(window.document.current_file_path, source);
        // An edit whose save is then cancelled: the flag stays.
        window.rotate_image(180);
        QVERIFY(window.document.has_unsaved_changes);
        const QByteArray before = fixtures::read_bytes(source);
        const QStringList files = QDir(dir_.path()).entryList(QDir::Files);

        WorkWatch watch(window, at_once ? at_once_ready : progress_advanced,
                        [&] { escape ? press_escape(window) : press_cancel(window); });
        if (!convert_to.isEmpty()) {
            modal::on_next_of<ConvertDialog>([convert_to](ConvertDialog* dialog) {
                dialog->format_combo->setCurrentText(convert_to);
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            modal::answer_file_dialog(path(QStringLiteral("converted.") + convert_to.toLower()));
            window.convert_format();
        } else {
            window.save_image();
        }

        QVERIFY(watch.seen.cancelled);
        if (!at_once) {
            QVERIFY2(progress_advanced(watch.seen), "the progress bar showed and moved on");
            QVERIFY2(stopped_soon(watch.seen), qPrintable(QString::number(watch.seen.furthest_after_cancel)));
        }
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cancelled"));
        QVERIFY(!window.is_busy());
        QVERIFY(!progress_bar(window)->isVisible());
        QVERIFY(fixtures::read_bytes(source) == before);
        // No temporary file left, no converted file made.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), files);
        QCOMPARE(window.document.current_file_path, source);
        QVERIFY(window.document.has_unsaved_changes);
        QCOMPARE(window.document.undo_stack.size(), 1);
    }

    void escape_during_work_in_full_screen_cancels_first() {
        Quorvane& window = *window_;
        open_in(window, path("noise.png"));
        window.full_screen_action->setChecked(true);
        QTRY_VERIFY(window.isFullScreen());
        const QByteArray before = fixtures::read_bytes(path("noise.png"));
        WorkWatch watch(window, at_once_ready, [&] { press_escape(window); });
        window.save_image();
        QVERIFY(watch.seen.cancelled);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cancelled"));
        QVERIFY(window.isFullScreen());
        QVERIFY(fixtures::read_bytes(path("noise.png")) == before);
        // With nothing running, Escape leaves full screen as ever.
        press_escape(window);
        QTRY_VERIFY(!window.isFullScreen());
    }

    void cancelling_a_resize_leaves_the_document_as_it_was() {
        Quorvane& window = *window_;
        open_in(window, path("noise.png"));
        window.rotate_image(90);
        window.undo();
        QCOMPARE(window.document.redo_stack.size(), 1);
        QVERIFY(!window.document.has_unsaved_changes);
        const RasterImage before = *window.document.current_image;
        const qint64 pixmap_key = window.document.current_pixmap.cacheKey();

        modal::on_next_of<ResizeDialog>([](ResizeDialog* dialog) {
            dialog->width_spin->setValue(NOISE_WIDTH * 3);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // Cancelled at once: the bands stop within a slice, and the bar,
        // due only after a moment, never shows the work near its end.
        WorkWatch watch(window, at_once_ready, [&] { press_cancel(window); });
        window.resize_image();

        QVERIFY(watch.seen.cancelled);
        QVERIFY2(stopped_soon(watch.seen), qPrintable(QString::number(watch.seen.furthest_after_cancel)));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cancelled"));
        QVERIFY(window.document.current_image->pixels().image.get_image() == before.pixels().image.get_image());
        QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap_key);
        QVERIFY(window.document.undo_stack.isEmpty());
        QCOMPARE(window.document.redo_stack.size(), 1);
        QVERIFY(!window.document.has_unsaved_changes);
    }

    void cancelling_a_helper_decode_ends_the_helper() {
        if (decode_helper_path().isEmpty()) QSKIP("the decode helper was not built");
        Quorvane& window = *window_;
        open_in(window, path("small.png"));
        fixtures::write_bytes(path("large.jp2"), fixtures::jpeg2000(fixtures::pattern(2000, 2000)));

        int helpers_seen = 0;
        WorkWatch watch(
            window, [&](const Watched&) { return (helpers_seen = std::max(helpers_seen, helper_children())) > 0; },
            [&] { press_cancel(window); });
        open_in(window, path("large.jp2"));

        QVERIFY(watch.seen.cancelled);
        QCOMPARE(helpers_seen, 1);
        QCOMPARE(helper_children(), 0);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cancelled"));
        QCOMPARE(window.document.current_file_path, path("small.png"));
        QCOMPARE(window.document.current_image->width(), 64);
        QCOMPARE(window.windowTitle().contains(QStringLiteral("small.png")), true);
    }

    // While work runs the window is alive: the view repaints and zooms, and
    // a command that would change the document says why it does nothing.
    void the_window_works_on_while_a_command_runs() {
        Quorvane& window = *window_;
        open_in(window, path("noise.png"));
        window.rotate_image(180);
        const qsizetype steps = window.document.undo_stack.size();

        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) ++paints;
                return false;
            }
        } paint_count;
        window.image_label->installEventFilter(&paint_count);

        QString refusal;
        bool open_after_close = false;
        int paints_while_busy = 0;
        double zoom_before = 0;
        double zoom_after = 0;
        WorkWatch watch(window, at_once_ready, [&] {
            window.undo();
            refusal = window.status_bar->currentMessage();
            // The work refers to the window: it stays until the work is over.
            window.close();
            open_after_close = window.isVisible();
            zoom_before = window.image_label->zoom();
            window.zoom_in();
            zoom_after = window.image_label->zoom();
            const int paints = paint_count.paints;
            QTRY_VERIFY(paint_count.paints > paints);
            paints_while_busy = paint_count.paints - paints;
            press_cancel(window);
        });
        modal::answer_file_dialog(path("copy.png"));
        window.save_image_as();

        QVERIFY(watch.seen.cancelled);
        QCOMPARE(refusal, QStringLiteral("Busy: Saving copy.png"));
        QVERIFY(open_after_close);
        QCOMPARE(window.document.undo_stack.size(), steps);
        QVERIFY(zoom_after > zoom_before);
        QVERIFY(paints_while_busy > 0);
        QVERIFY(!QFileInfo::exists(path("copy.png")));
        QCOMPARE(window.document.current_file_path, path("noise.png"));
    }

    // The file commands, the paste and the slideshow replace or remove the
    // document too: while work runs each says so and does nothing.
    void file_commands_wait_for_the_work_data() {
        QTest::addColumn<QString>("command");
        for (const char* command : {"paste", "move to trash", "rename", "open recent", "last image", "slideshow"}) {
            QTest::newRow(command) << QString::fromLatin1(command);
        }
    }

    void file_commands_wait_for_the_work() {
        QFETCH(QString, command);
        Quorvane& window = *window_;
        fixtures::write_qimage(path("other.png"), fixtures::pattern(32, 32), "PNG");
        open_in(window, path("noise.png"));
        const std::map<QString, std::function<void()>> commands{
            {"paste", [&] { window.paste_image(); }},
            {"move to trash", [&] { window.move_to_trash(); }},
            {"rename", [&] { window.rename_file(); }},
            {"open recent", [&] { window.open_recent_file(path("other.png")); }},
            {"last image", [&] { window.last_image(); }},
            {"slideshow", [&] { window.start_slideshow(); }},
        };
        QString refusal;
        WorkWatch watch(window, at_once_ready, [&] {
            commands.at(command)();
            refusal = window.status_bar->currentMessage();
            press_cancel(window);
        });
        modal::answer_file_dialog(path("copy.png"));
        window.save_image_as();

        QVERIFY(watch.seen.cancelled);
        QCOMPARE(refusal, QStringLiteral("Busy: Saving copy.png"));
        QCOMPARE(window.document.current_file_path, path("noise.png"));
        QVERIFY(QFileInfo::exists(path("noise.png")));
        QVERIFY(!window.is_slideshow_running());
    }

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
    std::unique_ptr<Quorvane> window_;
};

QTEST_MAIN(LongWorkTest)
#include "test_long_work.moc"
