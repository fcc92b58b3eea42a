// Commands that come in the middle of others, through the real window over
// generated files: the slideshow's clock and the frame steps during a save,
// steps and edits while a file opens, a colour change while a first view
// decodes, the next open after Move to Trash; and a long run of commands,
// clock ticks and cancels from fixed seeds, after each of which what the
// window shows, the document and the files agree.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "document/Slideshow.h"
#include "imaging/DisplayAlpha.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/DisplayPixmap.h"
#include "view/ImageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <lcms2.h>
#include <memory>
#include <utility>
#include <vips/vips8>

namespace {

QPushButton* cancel_button(Quorvane& window) {
    for (QPushButton* button : window.status_bar->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Cancel")) return button;
    }
    return nullptr;
}

// Runs `action` once, as soon as the window's long work has begun: the
// moment a user's click or the program's own clock comes in the middle of it.
class DuringWork {
public:
    DuringWork(Quorvane& window, std::function<void()> action) : action_(std::move(action)) {
        connection_ = QObject::connect(&window, &Quorvane::busy_changed, &window, [this](bool busy) {
            if (!busy || done) return;
            done = true;
            action_();
        });
    }
    ~DuringWork() { QObject::disconnect(connection_); }
    bool done = false;

private:
    std::function<void()> action_;
    QMetaObject::Connection connection_;
};

void settle(Quorvane& window) { QTRY_VERIFY_WITH_TIMEOUT(window.is_settled(), 20000); }

QString name_of(const Quorvane& window) {
    return window.document.current_file_path ? QFileInfo(*window.document.current_file_path).fileName() : QString();
}

QSize size_on_disk(const QString& path) {
    const RasterImage image = decode_image(path);
    return QSize(image.width(), image.height());
}

// The file's own numbers, as 8-bit display pixels.
QImage numbers_of(const RasterImage& image) {
    return to_display_with_alpha(image, DisplayColour{false, {}}).convertToFormat(QImage::Format_RGBA8888);
}

bool same_pixels(const RasterImage& a, const RasterImage& b) { return numbers_of(a) == numbers_of(b); }

// What the view shows, and the bitmap the window makes of `image` now, in
// one pixel format.
QImage shown_in(const Quorvane& window) {
    return window.image_label->picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage bitmap_of(const RasterImage& image) {
    return make_display_pixmap(image).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Answers every message box that comes while it lives, Yes or No (else OK)
// as `yes` says at that moment.
class AnswerEveryBox {
public:
    explicit AnswerEveryBox(std::function<bool()> yes) : yes_(std::move(yes)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            QAbstractButton* button = box->button(yes_() ? QMessageBox::Yes : QMessageBox::No);
            if (!button) button = box->button(QMessageBox::Ok);
            if (button) button->click();
            else box->reject();
        });
        timer_.start(10);
    }

private:
    std::function<bool()> yes_;
    QTimer timer_;
};

// A display profile far from sRGB: Rec. 2020 primaries.
QByteArray wide_display_profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Two pages of noise in one TIFF, each slow to compress again.
void write_two_page_tiff(const QString& path, int width, int height) {
    ensure_vips_started();
    auto page = [&](double sigma) {
        return vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", sigma))
            .bandjoin({vips::VImage::gaussnoise(width, height), vips::VImage::gaussnoise(width, height)})
            .cast(VIPS_FORMAT_UCHAR);
    };
    vips::VImage pages = page(60).join(page(20), VIPS_DIRECTION_VERTICAL)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    pages.set("page-height", height);
    pages.tiffsave(path.toUtf8().constData());
}

}  // namespace

Q_DECLARE_METATYPE(CommandGate::Kind)

class CommandGateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        program_settings().clear();
    }

    void cleanup() { modal::cancel_pending(); }

    // What the gate makes of a command that comes while another runs, by
    // what that one is doing: runs once it is over, is refused, or waits
    // while a file opening gives way to it.
    void the_gate_decides_once_data() {
        QTest::addColumn<CommandGate::Kind>("kind");
        QTest::addColumn<QString>("doing");
        QTest::addColumn<QString>("outcome");
        using Kind = CommandGate::Kind;
        for (const auto& [kind, name] : {std::pair{Kind::work, "work"}, {Kind::replace, "replace"}, {Kind::tick, "tick"}}) {
            const bool tick = kind == Kind::tick;
            QTest::newRow(qPrintable(QStringLiteral("%1 during a dialog").arg(QLatin1String(name))))
                << kind << QString() << QStringLiteral("runs after");
            QTest::newRow(qPrintable(QStringLiteral("%1 during a save").arg(QLatin1String(name))))
                << kind << QStringLiteral("saving") << (tick ? QStringLiteral("runs after") : QStringLiteral("refused"));
            QTest::newRow(qPrintable(QStringLiteral("%1 during an open").arg(QLatin1String(name))))
                << kind << QStringLiteral("opening")
                << (kind == Kind::replace ? QStringLiteral("open given up, runs after") : QStringLiteral("runs after"));
        }
    }

    void the_gate_decides_once() {
        QFETCH(CommandGate::Kind, kind);
        QFETCH(QString, doing);
        QFETCH(QString, outcome);
        quint64 generation = 1;
        CommandGate gate([&] {
            CommandGate::Activity activity;
            activity.opening = doing == QLatin1String("opening");
            if (doing == QLatin1String("saving")) activity.busy_with = QStringLiteral("Saving a.png...");
            activity.generation = generation;
            return activity;
        });
        QStringList seen;
        connect(&gate, &CommandGate::refused, &gate, [&](const QString& what) { seen << "refused: " + what; });
        connect(&gate, &CommandGate::openGiveUpRequested, &gate, [&] { seen << QStringLiteral("open given up"); });
        std::function<void()> command = [&] {
            if (gate.enter(kind, command)) seen << QStringLiteral("ran");
        };
        {
            auto running = gate.enter(CommandGate::Kind::work, {});
            QVERIFY(running);
            command();
            // The open brings its picture: what waited for it is for that.
            ++generation;
            QVERIFY(!seen.contains(QStringLiteral("ran")));
        }
        QTRY_VERIFY(gate.is_idle());
        const QStringList expected = outcome == QLatin1String("refused")
                                         ? QStringList{QStringLiteral("refused: Saving a.png...")}
                                     : outcome.startsWith(QLatin1String("open given up"))
                                         ? QStringList{QStringLiteral("open given up"), QStringLiteral("ran")}
                                         : QStringList{QStringLiteral("ran")};
        QCOMPARE(seen, expected);
    }

    // Commands that wait run in the order they came, each once; work that
    // waited for an open that never landed is not run on the picture
    // before, and the gate says so once.
    void waiting_commands_keep_their_order() {
        quint64 generation = 1;
        CommandGate gate([&] {
            CommandGate::Activity activity;
            activity.opening = true;
            activity.generation = generation;
            return activity;
        });
        QStringList ran;
        int dropped = 0;
        connect(&gate, &CommandGate::waitingDropped, &gate, [&](int count) { dropped += count; });
        auto command = [&](CommandGate::Kind kind, const QString& name) {
            std::function<void()> again;
            again = [&, kind, name] {
                if (gate.enter(kind, again)) ran << name;
            };
            return again;
        };
        const auto step = command(CommandGate::Kind::replace, QStringLiteral("step"));
        const auto rotate = command(CommandGate::Kind::work, QStringLiteral("rotate"));
        const auto tick = command(CommandGate::Kind::tick, QStringLiteral("tick"));
        {
            auto open = gate.enter(CommandGate::Kind::replace, {});
            QVERIFY(open);
            step();
            tick();
            QVERIFY(gate.replacement_waiting());
        }
        QTRY_VERIFY(gate.is_idle());
        QCOMPARE(ran, (QStringList{QStringLiteral("step"), QStringLiteral("tick")}));

        ran.clear();
        {
            auto open = gate.enter(CommandGate::Kind::replace, {});
            rotate();
            rotate();
            tick();
            // The open is cancelled: the document stays the one before.
        }
        QTRY_VERIFY(gate.is_idle());
        QCOMPARE(ran, QStringList{QStringLiteral("tick")});
        QCOMPARE(dropped, 2);
    }

    // The slideshow's clock comes while Save As writes a large picture: it
    // waits for the save, which names the file it wrote and marks exactly
    // that picture saved; then the show steps on. Save after the step
    // writes the next file, never the picture of one over the other.
    void a_slideshow_step_waits_for_save_as() {
        fixtures::write_noise_png(path("a-large.png"), 3000, 2000);
        fixtures::write_qimage(path("b-small.png"), fixtures::pattern(40, 30), "PNG");
        Quorvane window;
        window.show();
        open_in(window, path("a-large.png"));
        window.start_slideshow();
        QVERIFY(window.is_slideshow_running());
        auto* slideshow = window.findChild<Slideshow*>();
        QVERIFY(slideshow);

        DuringWork tick(window, [&] { Q_EMIT slideshow->stepRequested(true); });
        // Between the two in the folder's order: the show steps on from it.
        modal::answer_file_dialog(path("a-saved.png"));
        window.save_image_as();
        QVERIFY(tick.done);
        settle(window);

        QCOMPARE(size_on_disk(path("a-saved.png")), QSize(3000, 2000));
        QCOMPARE(name_of(window), QStringLiteral("b-small.png"));
        QCOMPARE(window.document.current_image->width(), 40);
        QVERIFY(!window.document.has_unsaved_changes);
        window.stop_slideshow();
        window.save_image();
        settle(window);
        QCOMPARE(size_on_disk(path("a-saved.png")), QSize(3000, 2000));
        QCOMPARE(size_on_disk(path("b-small.png")), QSize(40, 30));
    }

    // Long work repaints once before it starts: a timer that fires then
    // finds the window busy, so whatever it would start waits.
    void a_timer_in_the_first_repaint_finds_the_window_busy() {
        fixtures::write_noise_png(path("noise.png"), 3000, 2000);
        Quorvane window;
        window.show();
        open_in(window, path("noise.png"));
        bool fired = false;
        bool busy = false;
        QTimer::singleShot(0, &window, [&] {
            fired = true;
            busy = window.is_busy();
        });
        window.rotate_image(90);
        QVERIFY(fired);
        QVERIFY(busy);
        QCOMPARE(window.document.current_image->width(), 2000);
    }

    // A frame step while the shown page is saved into a format of one
    // picture is refused: what the screen shows stays what the document
    // and the file hold.
    void a_frame_step_during_a_save_is_refused() {
        write_two_page_tiff(path("pages.tif"), 1500, 1000);
        Quorvane window;
        window.show();
        open_in(window, path("pages.tif"));
        QCOMPARE(window.document.current_image->frame_count(), 2);

        QString said;
        DuringWork step(window, [&] {
            window.next_frame();
            said = window.status_bar->currentMessage();
        });
        modal::answer_file_dialog(path("page.png"));
        modal::answer_message_box(QMessageBox::Yes);
        window.save_image_as();
        QVERIFY(step.done);
        settle(window);

        QCOMPARE(said, QStringLiteral("Busy: Saving page.png"));
        QCOMPARE(window.shown_frame(), 0);
        QCOMPARE(window.document.current_image->frame_count(), 1);
        QVERIFY(same_pixels(*window.document.current_image, decode_image(path("page.png"))));
        QCOMPARE(shown_in(window), bitmap_of(*window.document.current_image));
    }

    // Move to Trash lets the edits go with the file; when the next file's
    // open is then cancelled, or its full picture fails after the first
    // view, nothing of the gone file stays to be saved back.
    void nothing_of_a_trashed_file_stays_data() {
        QTest::addColumn<bool>("first_view");
        QTest::newRow("open cancelled") << false;
        QTest::newRow("full picture fails") << true;
    }

    void nothing_of_a_trashed_file_stays() {
        QFETCH(bool, first_view);
        fixtures::write_qimage(path("a.png"), fixtures::pattern(40, 30), "PNG");
        if (first_view) {
            // Its first rows decode, reduced; the full decode fails.
            fixtures::write_vips(path("b.jpg"), 4000, 3000, 3);
            QByteArray bytes = fixtures::read_bytes(path("b.jpg"));
            bytes.truncate(bytes.size() / 2);
            fixtures::write_bytes(path("b.jpg"), bytes);
        } else {
            fixtures::write_noise_png(path("b.png"), 3000, 2000);
        }
        Quorvane window;
        window.show();
        open_in(window, path("a.png"));
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);

        std::unique_ptr<DuringWork> cancel;
        if (!first_view) cancel = std::make_unique<DuringWork>(window, [&] { cancel_button(window)->click(); });
        // Yes to losing the edits; with the first view, OK to its failure.
        const auto boxes = modal::answer_message_boxes(
            first_view ? QList{QMessageBox::Yes, QMessageBox::Ok} : QList{QMessageBox::Yes});
        window.move_to_trash();
        settle(window);
        if (first_view) QTRY_VERIFY(boxes.last()->seen);

        QVERIFY(!QFileInfo::exists(path("a.png")));
        QVERIFY(!window.document.current_image);
        QVERIFY(!window.document.current_file_path);
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.image_label->has_picture());
        const auto warning = modal::answer_message_box(QMessageBox::Ok);
        window.save_image();
        QVERIFY(warning->seen);
        QVERIFY(!QFileInfo::exists(path("a.png")));
    }

    // The screen's colours change while a large photo's full decode runs:
    // the full picture comes in with the colours the screen has now.
    void a_colour_change_during_a_first_view_reaches_the_full_picture() {
        fixtures::write_vips(path("photo.jpg"), 4000, 3000, 3);
        const QString icc = path("wide.icc");
        fixtures::write_bytes(icc, wide_display_profile());
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, path("photo.jpg"));
        QVERIFY(window.image_label->is_stand_in());
        // Before the full decode's arrival can be taken in: it waits for
        // the window's events.
        window.set_display_profile_file(icc);
        QTRY_VERIFY_WITH_TIMEOUT(window.document.current_image && !window.image_label->is_stand_in(), 20000);
        settle(window);

        const QImage shown = shown_in(window);
        QCOMPARE(shown, bitmap_of(*window.document.current_image));
        // The profile changes what shows: an sRGB bitmap would differ.
        QVERIFY(shown != to_display_with_alpha(*window.document.current_image, DisplayColour{})
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // Steps pressed while files open: each one counts, in order, and the
    // last lands as many images on as there were steps. An edit clicked
    // while a file opens waits for it and is made on it; when that open is
    // cancelled, the edit is not made on the picture before, and says so.
    void steps_while_files_open_all_count() {
        constexpr int STEPS = 10;
        for (int i = 0; i <= STEPS + 1; ++i) {
            fixtures::write_noise_png(path(QStringLiteral("photo%1.png").arg(i, 2, 10, QLatin1Char('0'))), 1200, 800);
        }
        Quorvane window;
        window.show();
        open_in(window, path("photo00.png"));
        int pressed = 0;
        // Each further press comes while the open the last one began runs.
        const auto connection = connect(&window, &Quorvane::busy_changed, &window, [&](bool busy) {
            if (busy && pressed < STEPS) {
                ++pressed;
                window.next_image();
            }
        });
        ++pressed;
        window.next_image();
        settle(window);
        disconnect(connection);
        QCOMPARE(pressed, STEPS);
        QCOMPARE(name_of(window), QStringLiteral("photo10.png"));
    }

    void an_edit_while_a_file_opens_waits_for_it_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("the open lands") << false;
        QTest::newRow("the open is cancelled") << true;
    }

    void an_edit_while_a_file_opens_waits_for_it() {
        QFETCH(bool, cancelled);
        fixtures::write_qimage(path("a.png"), fixtures::pattern(40, 30), "PNG");
        fixtures::write_noise_png(path("b.png"), 3000, 2000);
        Quorvane window;
        window.show();
        open_in(window, path("a.png"));
        DuringWork rotate(window, [&] {
            window.rotate_image(90);
            if (cancelled) cancel_button(window)->click();
        });
        window.next_image();
        QVERIFY(rotate.done);
        settle(window);

        if (cancelled) {
            QCOMPARE(name_of(window), QStringLiteral("a.png"));
            QCOMPARE(window.document.current_image->width(), 40);
            QVERIFY(window.document.undo_stack.isEmpty());
            QCOMPARE(window.status_bar->currentMessage(),
                     QStringLiteral("Not done: the image it was meant for did not open"));
        } else {
            QCOMPARE(name_of(window), QStringLiteral("b.png"));
            QCOMPARE(window.document.current_image->width(), 2000);
            QCOMPARE(window.document.undo_stack.size(), 1);
        }
    }

    // From fixed seeds, a few hundred commands, clock ticks and cancels,
    // some made idle and some in the middle of long work. After each, the
    // picture shown is the document's, and a document marked clean holds
    // what its file holds.
    void interleaved_commands_keep_view_document_and_files_agreeing_data() {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 7u, 42u}) QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }

    void interleaved_commands_keep_view_document_and_files_agreeing() {
        QFETCH(quint32, seed);
        fixtures::write_noise_png(path("p0.png"), 600, 400);
        fixtures::write_qimage(path("p1.png"), fixtures::pattern(50, 30), "PNG");
        write_two_page_tiff(path("p2.tif"), 300, 200);
        fixtures::write_noise_png(path("p3.png"), 800, 500);
        program_settings().setValue(QStringLiteral("slideshow/interval"), 1);
        Quorvane window;
        window.show();
        open_in(window, path("p0.png"));
        auto* slideshow = window.findChild<Slideshow*>();
        QVERIFY(slideshow);
        QRandomGenerator random(seed);
        // Leaving a document with edits asks: Yes or No at random.
        const AnswerEveryBox answers([&random] { return random.bounded(2) == 0; });

        const QList<std::pair<const char*, std::function<void()>>> commands{
            {"rotate", [&] { window.rotate_image(90); }},
            {"flip", [&] { window.flip_image(QStringLiteral("horizontal")); }},
            {"undo", [&] { window.undo(); }},
            {"redo", [&] { window.redo(); }},
            {"next image", [&] { window.next_image(); }},
            {"previous image", [&] { window.previous_image(); }},
            {"next frame", [&] { window.next_frame(); }},
            {"save", [&] { window.save_image(); }},
            {"slideshow", [&] { window.toggle_slideshow(); }},
            {"tick", [&] { Q_EMIT slideshow->stepRequested(true); }},
            {"cancel", [&] { window.cancel_work(); }},
        };
        constexpr int ROUNDS = 120;
        for (int round = 0; round < ROUNDS; ++round) {
            const auto& [first_name, first] = commands[random.bounded(int(commands.size()))];
            const auto& [during_name, during] = commands[random.bounded(int(commands.size()))];
            const QString what = QStringLiteral("round %1: %2, then %3 during its work")
                                     .arg(round)
                                     .arg(QLatin1String(first_name), QLatin1String(during_name));
            DuringWork meanwhile(window, during);
            first();
            settle(window);
            check_agreement(window, what);
            if (QTest::currentTestFailed()) return;
        }
        window.stop_slideshow();
    }

private:
    void check_agreement(Quorvane& window, const QString& what) {
        const Document& document = window.document;
        QVERIFY2(window.image_label->has_picture() == bool(document.current_image), qPrintable(what));
        if (!document.current_image) return;
        const RasterImage shown = document.current_image->frame_count() > 1
                                      ? document.current_image->frame(window.shown_frame())
                                      : *document.current_image;
        QVERIFY2(shown_in(window) == bitmap_of(shown), qPrintable(what));
        QVERIFY2(window.windowTitle().startsWith(name_of(window)), qPrintable(what));
        if (document.has_unsaved_changes || !document.current_file_path) return;
        const RasterImage on_disk = decode_image(*document.current_file_path);
        QVERIFY2(on_disk.frame_count() == document.current_image->frame_count(), qPrintable(what));
        QVERIFY2(same_pixels(on_disk.frame(0), document.current_image->frame(0)), qPrintable(what));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

QTEST_MAIN(CommandGateTest)
#include "test_command_gate.moc"
