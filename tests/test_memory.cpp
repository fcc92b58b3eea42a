// The memory budget: the memory available to the process, the refusal of
// images and edits that would not fit, and the history shortened to fit.
// The window's behaviour is tested for real: a child process of this test
// lowers its own address-space limit and drives the window under it.

#include "app/Quorvane.h"
#include "document/HistoryFit.h"
#include "document/NeighbourPreloads.h"
#include "editing/ResizeDialog.h"
#include "imaging/AvailableMemory.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/resource.h>
#include <vips/vips8>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ when building with -fsanitize=address, and Clang reports the
// same through __has_feature instead, so both branches set one macro. The two tests that lower
// RLIMIT_AS skip when it is set.
#define QUORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_UNDER_ASAN 1
#endif
#endif

namespace {

// Decimal units, to match the refusal texts that the cases compare. For example, 1200 * MB is the
// "1.2 GB" and 14 * MB the "14 MB" in the expected messages.
constexpr qint64 MB = 1000000;
constexpr qint64 GB = 1000000000;
// Marks a reading as missing in the data tables, whose columns hold plain qint64. present() turns
// it into an empty optional before the values reach MemoryReadings.
constexpr qint64 ABSENT = -1;

// main() runs the limited scenarios only when this is the first of exactly two arguments and the
// second names the scenario. The parent builds that command line in
// the_window_within_a_lowered_address_space_limit.
const char* const CHILD_FLAG = "--within-memory-limit";

// present(ABSENT) gives nullopt, while present(0) gives an engaged 0, so a reading of zero stays a
// real value. The "limit already passed" case relies on that.
std::optional<std::int64_t> present(qint64 value) {
    return value == ABSENT ? std::nullopt : std::optional<std::int64_t>(value);
}

// The reason that both tests which would lower RLIMIT_AS pass to QSKIP.
const char* const ASAN_SKIP =
    "AddressSanitizer reserves terabytes of address space for its shadow memory, so an address-space limit "
    "cannot be lowered under it";

// Writes `text` to `path`, creating the folders on the way.
void write_text(const QString& path, const QByteArray& text) {
    // mkpath creates every missing folder, so a tree entry such as "app.slice/job/memory.max" can
    // be written under a fresh fake cgroup root.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns from this void helper on failure. The failure is recorded, but the calling
    // test goes on to its own checks.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A picture whose every pixel differs from its neighbours, in `bands` bands
// of `format`, saved through libvips.
void write_pattern(const QString& path, int width, int height, int bands, VipsBandFormat format) {
    // xyz gives a two-band image whose bands hold each pixel's x and y coordinate. The channel
    // formulas below are built from those.
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage x = xy[0], y = xy[1];
    // Four formulas, so a picture of up to four bands varies in every band. resize then keeps only
    // the first `bands` of them.
    std::vector<vips::VImage> channels = {x * 37 + y, y * 91 + x * 3, (x ^ y) * 257, (x + y) * 11 + 40000};
    channels.resize(size_t(bands));
    vips::VImage image = vips::VImage::bandjoin(channels);
    // The mask wraps values into the target range before the cast, so large sums do not clamp to a
    // flat maximum and neighbouring pixels stay different. Float goes through the 16-bit mask as
    // well.
    image = format == VIPS_FORMAT_UCHAR ? (image & 255).cast(format) : (image & 65535).cast(format);
    // Float samples are brought into 0..1. For example, a masked 65535 becomes 1.0.
    if (format == VIPS_FORMAT_FLOAT) image = image / 65535.0;
    // USHORT is tagged RGB16 so it is saved as 16-bit colour. UCHAR and FLOAT are tagged sRGB.
    const VipsInterpretation interpretation = format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16
                                                                            : VIPS_INTERPRETATION_sRGB;
    image = image.copy(vips::VImage::option()->set("interpretation", interpretation));
    // libvips picks the saver from the extension, so `path` may carry save options in brackets, as
    // the callers add with "[compression=deflate]".
    image.write_to_file(QFile::encodeName(path).constData());
}

// The address space the process has mapped now, in bytes.
std::int64_t mapped_now() {
    // Linux only: the status file of this process itself, which /proc reports VmSize in kB.
    QFile status(QStringLiteral("/proc/self/status"));
    // An unreadable file yields 0. limit_address_space would then set the limit to the headroom
    // alone.
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // VmSize is the total mapped virtual size, which is the quantity that RLIMIT_AS bounds.
    return kilobyte_field(status.readAll(), "VmSize").value_or(0);
}

// Lets the process map `headroom` bytes more than it has now.
bool limit_address_space(std::int64_t headroom) {
    rlimit limit{};
    // Both the soft and the hard limit are read, so the hard one is written back unchanged.
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    // Only the soft limit moves. An unprivileged process may raise it again up to the hard limit,
    // which LimitedWindowTest::cleanup does after each case. For example, 500 MB mapped and 300 MB
    // of headroom gives a limit of 800 MB.
    limit.rlim_cur = rlim_t(mapped_now() + headroom);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// A flat RGBA picture of `width` × `height` as PNG bytes: large in pixels,
// small in bytes.
QByteArray flat_png(int width, int height) {
    // black plus a per-band constant makes every pixel (30, 60, 90, 255). PNG compresses this to
    // very little, while decoding it still needs width × height × 4 bytes.
    const vips::VImage flat = (vips::VImage::black(width, height, vips::VImage::option()->set("bands", 4)) +
                               std::vector<double>{30, 60, 90, 255})
                                  .cast(VIPS_FORMAT_UCHAR)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void* data = nullptr;
    size_t length = 0;
    // write_to_buffer allocates the encoded bytes with glib. They are copied into the QByteArray
    // before g_free releases them.
    flat.write_to_buffer(".png", &data, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    g_free(data);
    return bytes;
}

// An ICO of one PNG entry; its directory says 256 × 256, as it does for
// every picture that large or larger.
QByteArray ico_of(const QByteArray& png) {
    // An ICO header followed by one directory entry, all little-endian.
    QByteArray out;
    // A reserved zero, type 1 (icon), and a count of one image.
    append_le16(out, 0);
    append_le16(out, 1);
    append_le16(out, 1);
    // The width, height, colour count and reserved byte are all zero. In ICO, a zero width or
    // height means 256.
    out.append(4, '\0');
    // One plane and 32 bits a pixel, then the PNG's size and its offset. The offset is the 6-byte
    // header plus the single 16-byte entry, so the PNG follows directly.
    append_le16(out, 1);
    append_le16(out, 32);
    append_le32(out, quint32(png.size()));
    append_le32(out, 6 + 16);
    return out + png;
}

// An ICNS of one PNG member.
QByteArray icns_of(const QByteArray& png) {
    // ICNS is big-endian: the magic, then the total length. The total adds the 8-byte file header
    // and the 8-byte member header, hence +16. The member type and member length follow, the
    // latter adding 8 for its own header.
    QByteArray out("icns");
    append_be32(out, quint32(png.size() + 16));
    out.append("ic10");
    append_be32(out, quint32(png.size() + 8));
    return out + png;
}

// Records and dismisses every message box that comes up until cancelled.
struct BoxLog {
    // The text of each box, in the order the boxes appeared. The queued handlers and the test
    // share it through a shared_ptr.
    QStringList texts;
};

// Each handler captures the shared_ptr, so the log stays alive while an answer is still pending,
// even after the caller's copy is gone.
void record_boxes(const std::shared_ptr<BoxLog>& log) {
    // One box at a time: the next answer is queued as each box is answered.
    modal::on_next_of<QMessageBox>(
        [log](QMessageBox* box) {
            log->texts << box->text();
            // done() ends the box's event loop with Ok, so the command that raised it goes on, and
            // the test never blocks on a modal box.
            box->done(QMessageBox::Ok);
            record_boxes(log);
        },
        600'000);
}

std::shared_ptr<BoxLog> log_message_boxes() {
    // Arms the first handler. The chain keeps answering boxes until cleanup() cancels the pending
    // handlers.
    auto log = std::make_shared<BoxLog>();
    record_boxes(log);
    return log;
}

// Every message the status line showed, in order.
std::shared_ptr<QStringList> log_status_messages(Quorvane& window) {
    auto messages = std::make_shared<QStringList>();
    // The status bar is the connection's context, so the slot goes when the bar is destroyed. The
    // list is shared so the test can read it afterwards.
    QObject::connect(window.status_bar, &QStatusBar::messageChanged, window.status_bar, [messages](const QString& text) {
        // Clearing the status line emits an empty string. It is skipped, so the list holds only
        // texts that were actually shown.
        if (!text.isEmpty()) *messages << text;
    });
    return messages;
}

// The bitmap on screen, converted to a QImage so QCOMPARE can compare two of them pixel by pixel.
QImage shown(const Quorvane& window) { return window.document.current_pixmap.toImage(); }

// Compares by buffer identity, not content. The result is true only when each position's snapshot
// shares its pixels with the other list's. A rebuilt snapshot with equal pixels would not count,
// which is what shows that a refused edit dropped or replaced nothing.
bool same_buffers(const QList<Snapshot>& a, const QList<Snapshot>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].image.shares_pixels_with(b[i].image)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Runs in the child process, under the lowered limit.

class LimitedWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // libvips must be running before write_pattern creates the shared picture used by most
        // scenarios.
        ensure_vips_started();
        // 16-bit RGBA: 8 bytes a pixel, 23 MB with its 12 MB bitmap.
        write_pattern(path("deep.tif"), 1600, 1200, 4, VIPS_FORMAT_USHORT);
    }

    // Records the limit in force as each case starts, before the case lowers it.
    void init() { QCOMPARE(getrlimit(RLIMIT_AS, &unlimited_), 0); }

    // Each case sets its own limit; the next starts without it.
    void cleanup() {
        modal::cancel_pending();
        // Restores the recorded limit, so the next case and the test's own teardown run without
        // the lowered limit.
        QCOMPARE(setrlimit(RLIMIT_AS, &unlimited_), 0);
    }

    void twenty_quarter_turns_shorten_the_history() {
        Quorvane window;
        window.show();
        // deep.tif is 1600 × 1200 at 8 bytes a pixel, so each quarter turn adds a step holding a
        // full copy.
        open_in(window, path("deep.tif"));
        QVERIFY(window.document.current_image);
        const QImage original = shown(window);
        warm_up(window);
        // 300 MB beyond what is mapped now: room for some steps, but not for twenty copies and
        // their bitmaps.
        QVERIFY(limit_address_space(300 * MB));
        const auto boxes = log_message_boxes();
        const auto messages = log_status_messages(window);

        // Each turn would add an undo step. Under the limit the window must shorten the history
        // rather than refuse a turn, which the empty box log then shows.
        for (int turn = 0; turn < 20; ++turn) window.rotate_image(90);

        QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
        QCOMPARE(shown(window), original);  // five whole turns
        const qsizetype steps = window.document.undo_stack.size();
        // Fewer than 20 steps proves that some were given up. At least one proves that the history
        // was shortened, not emptied.
        QVERIFY2(steps >= 1 && steps < 20, qPrintable(QString::number(steps)));
        QStringList shortened =
            messages->filter(QRegularExpression(QStringLiteral("^Undo history shortened to \\d+ steps to fit in memory$")));
        QVERIFY2(!shortened.isEmpty(), qPrintable(messages->join(QLatin1Char('\n'))));
        // Memory the heap gives back can let a later step stay.
        const int announced = shortened.last().section(QLatin1Char(' '), 4, 4).toInt();
        QVERIFY2(announced >= 1 && announced <= steps, qPrintable(shortened.last()));
        // removeDuplicates returns how many entries it removed. Zero means no length was announced
        // twice.
        QCOMPARE(shortened.removeDuplicates(), qsizetype(0));  // said once for each length

        // Every step still held undoes, each a quarter turn back.
        for (qsizetype step = 0; step < steps; ++step) {
            window.undo();
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Undo"));
        }
        // After 20 turns the picture is 1600 × 1200 again. Undoing an odd number of quarter turns
        // leaves it 1200 × 1600. For example, 7 steps held gives 1200 × 1600.
        const QSize upright = steps % 2 == 0 ? QSize(1600, 1200) : QSize(1200, 1600);
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), upright);
        // The pixmap must follow the image through every undo, not only the RasterImage.
        QCOMPARE(window.document.current_pixmap.size(), upright);
        // One undo past the oldest step held must say there is nothing left, which shows that no
        // dropped step can still be reached.
        window.undo();
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Nothing to undo"));
        QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
        // Cleared so that destroying the window raises no save prompt.
        window.document.has_unsaved_changes = false;  // closing asks nothing
    }

    // Undo [A, B], redo [C, D], and memory for the edit only once a step
    // or two are given up: the redo steps go, which a made edit drops
    // anyway, so it says nothing; an edit that then fails keeps the undo
    // steps and says how many steps the history still holds.
    // A neighbour decoded ahead is the first to give its memory to an edit:
    // the turn that fits only without it is made, and nothing is said.
    void a_preload_gives_way_to_an_edit() {
        QTemporaryDir folder;
        // 16-bit RGBA, 46 MB of pixels: more than the heap takes from its
        // own pools, so what is freed goes back to the system at once.
        write_pattern(folder.filePath("1.tif"), 3000, 2000, 4, VIPS_FORMAT_USHORT);
        // An identical copy beside it, which the window decodes ahead as the neighbour.
        QVERIFY(QFile::copy(folder.filePath("1.tif"), folder.filePath("2.tif")));
        Quorvane window;
        window.show();
        // The spy is attached before opening, so the end of the first preload is counted.
        QSignalSpy ended(window.neighbour_preloads, &NeighbourPreloads::decode_ended);
        open_in(window, folder.filePath("1.tif"));
        QVERIFY(window.document.current_image);
        warm_up(window);
        // Waits up to 20 seconds for the neighbour's decode to finish, so its memory is held when
        // the limit is set.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20'000);
        QCOMPARE(window.neighbour_preloads->held(), qsizetype(1));
        // The turn needs 69 MB; the preload holds 69 MB of its own.
        QVERIFY(limit_address_space(MEMORY_RESERVE + 40 * MB));
        const auto boxes = log_message_boxes();
        const auto messages = log_status_messages(window);

        window.rotate_image(90);

        QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(2000, 3000));
        // One undo step shows that the edit went through as normal, with nothing taken from the
        // history.
        QCOMPARE(window.document.undo_stack.size(), 1);
        // The preload was released to make room.
        QCOMPARE(window.neighbour_preloads->held(), qsizetype(0));
        QVERIFY2(messages->filter(QStringLiteral("shortened")).isEmpty(), qPrintable(messages->join(QLatin1Char('\n'))));
        window.document.has_unsaved_changes = false;
    }

    void room_for_an_edit_comes_from_redo_steps_first_data() {
        QTest::addColumn<int>("degrees");
        // A quarter turn, expected to be made.
        QTest::newRow("edit made") << 90;
        // Expected to fail with a "Failed to rotate image" box, which lets the case check what is
        // kept when an edit fails after room was made.
        QTest::newRow("edit failed") << 45;
    }

    void room_for_an_edit_comes_from_redo_steps_first() {
        QFETCH(int, degrees);
        Quorvane window;
        window.show();
        open_in(window, path("deep.tif"));
        QVERIFY(window.document.current_image);
        warm_up(window);
        // Four turns and then two undos leave two undo steps and two redo steps, each with its own
        // buffer.
        for (int turn = 0; turn < 4; ++turn) window.rotate_image(90);
        window.undo();
        window.undo();
        // The copy shares the snapshots' buffers, so same_buffers can later prove that these very
        // steps remain.
        const QList<Snapshot> undo = window.document.undo_stack;
        QCOMPARE(undo.size(), 2);
        QCOMPARE(window.document.redo_stack.size(), 2);
        // The turn needs 23 MB; each step holds 15 MB of its own.
        QVERIFY(limit_address_space(MEMORY_RESERVE + 12 * MB));
        const auto boxes = log_message_boxes();
        const auto messages = log_status_messages(window);

        window.rotate_image(degrees);

        const QStringList shortened =
            messages->filter(QRegularExpression(QStringLiteral("^Undo history shortened to \\d+ steps to fit in memory$")));
        if (degrees == 90) {
            QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
            // Two kept steps plus the one this turn added.
            QCOMPARE(window.document.undo_stack.size(), 3);
            // The first two still share their buffers with those from before, so nothing was taken
            // from the undo side.
            QVERIFY(same_buffers(window.document.undo_stack.first(2), undo));
            // A made edit empties the redo list in any case.
            QVERIFY(window.document.redo_stack.isEmpty());
            // No announcement, because only redo steps were given up, and the edit would have
            // dropped them anyway.
            QVERIFY2(shortened.isEmpty(), qPrintable(shortened.join(QLatin1Char('\n'))));
        } else {
            // Exactly one box: the failure itself.
            QCOMPARE(boxes->texts.size(), 1);
            QVERIFY2(boxes->texts.first().startsWith(QLatin1String("Failed to rotate image:\n")),
                     qPrintable(boxes->texts.first()));
            // A failed edit keeps every undo step exactly as it was.
            QVERIFY(same_buffers(window.document.undo_stack, undo));
            const qsizetype redo_left = window.document.redo_stack.size();
            // At least one redo step was given up to make room before the edit failed.
            QVERIFY2(redo_left < 2, qPrintable(QString::number(redo_left)));
            // For example, 2 undo steps and 1 redo step left gives "shortened to 3 steps".
            const QString said =
                QStringLiteral("Undo history shortened to %1 steps to fit in memory").arg(undo.size() + redo_left);
            QCOMPARE(shortened, QStringList{said});
            // The announcement is still on the status line after the failure box.
            QCOMPARE(window.status_bar->currentMessage(), said);
        }
        window.document.has_unsaved_changes = false;
    }

    void an_edit_refused_for_memory_changes_nothing_data() {
        QTest::addColumn<bool>("edited_before");
        QTest::addColumn<qint64>("headroom");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("refusal");
        // A 10000 × 10000 target at 8 bytes a pixel is 800 MB of pixels alone, far past 300 MB of
        // headroom.
        QTest::newRow("resize with a history") << true << 300 * MB << "resize"
                                               << "Failed to resize image:\nnot enough memory to resize to 10000×10000: needs ";
        // With only 100 MB of headroom, even a turn or a mirror of the freshly opened 1600 × 1200
        // picture cannot fit.
        QTest::newRow("rotation of a file just opened")
            << false << 100 * MB << "rotate" << "Failed to rotate image:\nnot enough memory to rotate 1600×1200 pixels: needs ";
        QTest::newRow("mirror of a file just opened")
            << false << 100 * MB << "flip" << "Failed to flip image:\nnot enough memory to flip 1600×1200 pixels: needs ";
    }

    void an_edit_refused_for_memory_changes_nothing() {
        QFETCH(bool, edited_before);
        QFETCH(qint64, headroom);
        QFETCH(QString, edit);
        QFETCH(QString, refusal);
        Quorvane window;
        window.show();
        open_in(window, path("deep.tif"));
        QVERIFY(window.document.current_image);
        warm_up(window);
        // Two turns and an undo leave one undo step and one redo step, so the case can check that
        // both lists come through untouched.
        if (edited_before) {
            window.rotate_image(90);
            window.rotate_image(90);
            window.undo();
        }
        QVERIFY(limit_address_space(headroom));
        // Checked later with shares_pixels_with, so a refused edit must leave this same pixel
        // buffer current.
        const RasterImage before = *window.document.current_image;
        const QList<Snapshot> undo = window.document.undo_stack, redo = window.document.redo_stack;
        const bool unsaved = window.document.has_unsaved_changes;
        const QImage bitmap = shown(window);
        const auto boxes = log_message_boxes();
        const auto messages = log_status_messages(window);

        if (edit == QLatin1String("resize")) {
            resize_to(window, QSize(10000, 10000));
        } else if (edit == QLatin1String("rotate")) {
            window.rotate_image(90);
        } else {
            window.flip_image(QStringLiteral("horizontal"));
        }

        // Exactly one box, carrying the refusal.
        QCOMPARE(boxes->texts.size(), 1);
        QVERIFY2(boxes->texts.first().startsWith(refusal), qPrintable(boxes->texts.first()));
        // The text reads "… needs X, Y available", ending with the memory the budget found.
        QVERIFY(boxes->texts.first().endsWith(QLatin1String(" available")));
        QVERIFY(window.document.current_image->shares_pixels_with(before));
        QVERIFY(same_buffers(window.document.undo_stack, undo));
        QVERIFY(same_buffers(window.document.redo_stack, redo));
        QCOMPARE(window.document.has_unsaved_changes, unsaved);
        QCOMPARE(shown(window), bitmap);
        // A refusal gives up no history, so nothing is announced as shortened.
        QCOMPARE(messages->filter(QStringLiteral("shortened")), QStringList{});
        window.document.has_unsaved_changes = false;
    }

    // Enlarging a 16-bit RGBA picture 2× needs its result and bitmap beside
    // the resampler's few rows, not whole float copies of the picture: with
    // 160 MB free it goes through.
    void an_enlargement_that_fits_is_made() {
        Quorvane window;
        window.show();
        open_in(window, path("deep.tif"));
        QVERIFY(window.document.current_image);
        warm_up(window);
        resize_to(window, QSize(1700, 1300));  // starts the resampler's threads before the limit
        // The undo and reset_history leave no step behind, so the limited enlargement starts with
        // an empty history.
        window.undo();
        window.reset_history();
        // 260 MB of headroom, the room the comment above the case counts on for the enlargement.
        QVERIFY(limit_address_space(260 * MB));
        const auto boxes = log_message_boxes();

        // Doubles each side: 3200 × 2400 at 8 bytes a pixel is about 61 MB, plus its bitmap.
        resize_to(window, QSize(3200, 2400));

        QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(3200, 2400));
        // The result keeps 16-bit RGBA. It was not converted down to fit.
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA;16"));
        QCOMPARE(window.document.undo_stack.size(), 1);
        window.document.has_unsaved_changes = false;
    }

    // The same pixel count opens in 8-bit RGB and is refused in float RGBA,
    // from the header alone, leaving the document that was open.
    void opening_counts_the_real_bytes_per_pixel() {
        // Deflate keeps the file small, while 2000 × 2000 float RGBA is 64 MB of pixels. Only the
        // header shows the true size.
        write_pattern(path("float.tif") + "[compression=deflate]", 2000, 2000, 4, VIPS_FORMAT_FLOAT);
        // Level 1 compression writes quickly. At 3 bytes a pixel the RGB picture is 12 MB of
        // pixels.
        write_pattern(path("rgb.png") + "[compression=1]", 2000, 2000, 3, VIPS_FORMAT_UCHAR);
        Quorvane window;
        window.show();
        open_in(window, path("deep.tif"));
        warm_up(window);
        // Room for the reserve, the 56 MB the RGB picture needs and the file
        // dialog's thread, whose stack and heap arena can take 76 MB of
        // address space, but not for the 0.2 GB of the float picture once
        // the RGB one is held.
        QVERIFY(limit_address_space(240 * MB));
        const auto boxes = log_message_boxes();

        open_in(window, path("rgb.png"));
        QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
        // The RGB picture opened as 8-bit RGB, not widened.
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGB"));
        const RasterImage rgb = *window.document.current_image;

        open_in(window, path("float.tif"));
        QCOMPARE(boxes->texts.size(), 1);
        QVERIFY2(boxes->texts.first().startsWith(QStringLiteral(
                     "Failed to open image:\nnot enough memory to open this 2000×2000 RGBA;F image: needs 0.2 GB, ")),
                 qPrintable(boxes->texts.first()));
        // The refusal left the RGB picture in place, buffer and all.
        QVERIFY(window.document.current_image->shares_pixels_with(rgb));
        QCOMPARE(*window.document.current_file_path, path("rgb.png"));
    }

    // Every frame counts: a file whose frames do not all fit beside the
    // picture held shows its first alone, and says so.
    void frames_that_do_not_all_fit_leave_the_first() {
        // Ten 2000 × 2000 pages stacked in one tall image.
        vips::VImage flat = (vips::VImage::black(2000, 2000 * 10, vips::VImage::option()->set("bands", 3)) + 80)
                                .cast(VIPS_FORMAT_UCHAR)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // page-height makes the TIFF saver write each 2000-row band as its own page, giving a
        // ten-page file.
        flat.set("page-height", 2000);
        flat.write_to_file(QFile::encodeName(path("pages.tif") + "[compression=deflate]").constData());
        Quorvane window;
        window.show();
        open_in(window, path("deep.tif"));
        warm_up(window);
        // Room for the first page (56 MB with its bitmap and an edit's
        // working space) but not for ten.
        QVERIFY(limit_address_space(240 * MB));
        const auto boxes = log_message_boxes();
        const auto messages = log_status_messages(window);

        open_in(window, path("pages.tif"));
        QVERIFY2(boxes->texts.isEmpty(), qPrintable(boxes->texts.join(QLatin1Char('\n'))));
        QCOMPARE(*window.document.current_file_path, path("pages.tif"));
        // Only the first frame was decoded and held.
        QCOMPARE(window.document.current_image->frame_count(), 1);
        // The count of the file's frames is still 10, as the message reports.
        QCOMPARE(window.document.current_file_frames, 10);
        QVERIFY2(messages->contains(QStringLiteral("pages.tif: too large to hold all 10 frames; showing the first")),
                 qPrintable(messages->join(QLatin1Char('\n'))));
        // With a single frame held, the case expects no frame counter text.
        QCOMPARE(window.frame_label->text(), QString());
    }

    // The PNG entry of an icon file is measured from its own header before
    // it is decoded, as a PNG file is, whatever the file's directory says.
    void icon_entries_are_refused_from_their_header() {
        // Decoded, 4000 × 4000 RGBA is 64 MB, yet the flat PNG is tiny. Only a check on the PNG's
        // own header can refuse it before decoding.
        const QByteArray png = flat_png(4000, 4000);
        write_text(path("large.ico"), ico_of(png));
        write_text(path("large.icns"), icns_of(png));
        Quorvane window;
        window.show();
        open_in(window, path("deep.tif"));
        warm_up(window);
        const RasterImage before = *window.document.current_image;
        // 220 MB of headroom, too little for the 0.3 GB that the refusal text names.
        QVERIFY(limit_address_space(220 * MB));
        const auto boxes = log_message_boxes();

        for (const QString& name : {QStringLiteral("large.ico"), QStringLiteral("large.icns")}) {
            // Cleared for each file, so each file's box is counted on its own.
            boxes->texts.clear();
            open_in(window, path(name));
            QCOMPARE(boxes->texts.size(), 1);
            // The two containers report the same refusal with different prefixes.
            const QString refusal = name.endsWith(QLatin1String(".icns"))
                                        ? QStringLiteral("Error opening ICNS file: not enough memory to open this "
                                                         "4000×4000 RGBA image: needs 0.3 GB, ")
                                        : QStringLiteral("Failed to open image:\nnot enough memory to open this "
                                                         "4000×4000 RGBA image: needs 0.3 GB, ");
            QVERIFY2(boxes->texts.first().startsWith(refusal), qPrintable(boxes->texts.first()));
            // After each refusal the picture opened before remains current.
            QVERIFY(window.document.current_image->shares_pixels_with(before));
            QCOMPARE(*window.document.current_file_path, path("deep.tif"));
        }
    }

    // Copy, Print and Print Preview make a bitmap of the whole picture and
    // hand copies of it on: a picture memory cannot hold them for is
    // refused before any is made, and nothing claims to be done.
    void copy_and_print_refused_for_memory_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("copy") << "copy" << "Failed to copy image:\nnot enough memory to copy 4000×3000 pixels: needs ";
        QTest::newRow("print") << "print" << "Failed to print:\nnot enough memory to print 4000×3000 pixels: needs ";
        QTest::newRow("print preview") << "preview"
                                       << "Failed to print:\nnot enough memory to print 4000×3000 pixels: needs ";
    }

    void copy_and_print_refused_for_memory() {
        QFETCH(QString, command);
        QFETCH(QString, refusal);
        // A folder of its own: no neighbour is decoded ahead.
        QTemporaryDir folder;
        // 8-bit RGBA: its bitmap is 48 MB, and keeps its alpha on the clipboard.
        write_pattern(folder.filePath("clear.tif"), 4000, 3000, 4, VIPS_FORMAT_UCHAR);
        Quorvane window;
        window.show();
        open_in(window, folder.filePath("clear.tif"));
        QVERIFY(window.document.current_image);
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA"));
        warm_up(window);
        // Cleared first, so any image found on the clipboard afterwards can only have come from
        // this command.
        QGuiApplication::clipboard()->clear();
        // Room for one bitmap of the picture, not for the copies after it.
        QVERIFY(limit_address_space(80 * MB));
        const auto boxes = log_message_boxes();
        const auto messages = log_status_messages(window);
        // Set by the dialog handlers. It must stay false, because the refusal comes before any
        // dialog is shown.
        bool dialog_shown = false;

        if (command == QLatin1String("copy")) {
            window.copy_image();
        } else if (command == QLatin1String("print")) {
            modal::on_next_of<QPrintDialog>([&dialog_shown](QPrintDialog* dialog) {
                dialog_shown = true;
                // Rejects the dialog in case it does appear, so the case records the fact and does
                // not block.
                dialog->reject();
            });
            window.print_image();
        } else {
            modal::on_next_of<QPrintPreviewDialog>([&dialog_shown](QPrintPreviewDialog* dialog) {
                dialog_shown = true;
                dialog->reject();
            });
            window.print_preview();
        }

        // On failure this prints the boxes and the status messages together, to show what happened
        // instead.
        QVERIFY2(boxes->texts.size() == 1, qPrintable((boxes->texts + *messages).join(QLatin1Char('\n'))));
        QVERIFY2(boxes->texts.first().startsWith(refusal), qPrintable(boxes->texts.first()));
        QVERIFY(boxes->texts.first().endsWith(QLatin1String(" available")));
        QVERIFY(!dialog_shown);
        // No status text may start with Copied or Printed.
        QVERIFY2(messages->filter(QRegularExpression(QStringLiteral("^(Copied|Printed)"))).isEmpty(),
                 qPrintable(messages->join(QLatin1Char('\n'))));
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        // The clipboard may be empty or hold other data, but no image and no PNG.
        QVERIFY(!held || (!held->hasImage() && !held->hasFormat(QStringLiteral("image/png"))));
    }

private:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The first edit starts libvips's worker threads and the heaps they
    // allocate from; the limit is set after, so it measures pictures only.
    static void warm_up(Quorvane& window) {
        // A turn and its reverse, then two undos back to the start. The picture ends as it was
        // opened.
        window.rotate_image(90);
        window.rotate_image(-90);
        window.undo();
        window.undo();
        // Drops the warm-up's steps, so each case begins with no history.
        window.reset_history();
    }

    static void resize_to(Quorvane& window, QSize size) {
        modal::on_next_of<ResizeDialog>([size](ResizeDialog* dialog) {
            dialog->width_spin->setValue(size.width());
            dialog->height_spin->setValue(size.height());
            // Both spins are set and Ok is pressed. The aspect lock is left as the dialog has it.
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        window.resize_image();
    }

    QTemporaryDir dir_;
    // The limit read by init() for the current case, which cleanup() restores.
    rlimit unlimited_{};
};

// ---------------------------------------------------------------------------

class MemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void available_memory_is_the_least_data() {
        QTest::addColumn<qint64>("system");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("cgroup");
        QTest::addColumn<qint64>("expected");
        // With no limit and no cgroup, the system's 4 GB stands. The used address space matters
        // only against a limit.
        QTest::newRow("the system's alone") << 4 * GB << ABSENT << 1 * GB << ABSENT << 4 * GB;
        // 3 GB limit − 1 GB used = 2 GB, which is below the system's 8 GB.
        QTest::newRow("address space nearer") << 8 * GB << 3 * GB << 1 * GB << ABSENT << 2 * GB;
        // The least of 8 GB, 6 − 1 = 5 GB, and 500 MB is 500 MB.
        QTest::newRow("cgroup nearest") << 8 * GB << 6 * GB << 1 * GB << 500 * MB << 500 * MB;
        // The least of 300 MB, 5 GB, and 500 MB is 300 MB.
        QTest::newRow("system nearest") << 300 * MB << 6 * GB << 1 * GB << 500 * MB << 300 * MB;
        // 1 GB − 2 GB used is negative, and the expected result is 0, not a negative figure.
        QTest::newRow("limit already passed") << 8 * GB << 1 * GB << 2 * GB << ABSENT << qint64(0);
        QTest::newRow("cgroup alone") << ABSENT << ABSENT << 0LL << 700 * MB << 700 * MB;
        // With no source at all, the result is the UNKNOWN_MEMORY value rather than zero.
        QTest::newRow("nothing known") << ABSENT << ABSENT << 0LL << ABSENT << qint64(UNKNOWN_MEMORY);
    }

    void available_memory_is_the_least() {
        QFETCH(qint64, system);
        QFETCH(qint64, limit);
        QFETCH(qint64, used);
        QFETCH(qint64, cgroup);
        QFETCH(qint64, expected);
        // Field order: system available, address-space limit, address space used, cgroup room.
        const MemoryReadings readings{present(system), present(limit), used, present(cgroup)};
        QCOMPARE(qint64(available_memory(readings)), expected);
    }

    void readings_come_from_the_system_files_data() {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<QByteArray>("mountinfo");  // %ROOT% is the fake hierarchy
        QTest::addColumn<QStringList>("tree");      // "relative/file=contents"
        QTest::addColumn<qint64>("system");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("room");

        // MemAvailable is 2,000,000 kB, and the cases expect 2,048,000,000 bytes, so a kB counts
        // 1024 bytes. MemFree is not what is read.
        const QByteArray meminfo = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                                   "MemAvailable:    2000000 kB\nBuffers:          100 kB\n";
        // VmSize 800,000 kB gives the 819,200,000 bytes expected as used. VmPeak and VmRSS play no
        // part.
        const QByteArray status = "Name:\tquorvane\nVmPeak:\t  900000 kB\nVmSize:\t  800000 kB\nVmRSS:\t 1000 kB\n";
        // A cgroup2 mount at the fake root, plus a v1 memory mount that the "0::" lines of these
        // cases do not use.
        const QByteArray mounted = "30 24 0:26 / %ROOT% rw,nosuid shared:4 - cgroup2 cgroup2 rw\n"
                                   "31 24 0:27 / %ROOT%/v1-memory rw - cgroup cgroup rw,memory\n";
        // "max" means the cgroup has no limit, so the room is absent.
        QTest::newRow("no cgroup limit") << meminfo << status << QByteArray("0::/user.slice\n") << mounted
                                         << QStringList{"user.slice/memory.max=max\n", "user.slice/memory.current=5000\n"}
                                         << 2'048'000'000LL << 819'200'000LL << ABSENT;
        // 1,000,000,000 − 400,000,000 = 600 MB.
        QTest::newRow("limit of its own cgroup")
            << meminfo << status << QByteArray("0::/app.slice/job\n") << mounted
            << QStringList{"app.slice/job/memory.max=1000000000\n", "app.slice/job/memory.current=400000000\n"}
            << 2'048'000'000LL << 819'200'000LL << 600 * MB;
        // The job has 900 MB left but its parent only 50 MB. The least room along the path wins.
        QTest::newRow("a parent's limit binds harder")
            << meminfo << status << QByteArray("0::/app.slice/job\n") << mounted
            << QStringList{"app.slice/job/memory.max=1000000000\n", "app.slice/job/memory.current=100000000\n",
                           "app.slice/memory.max=500000000\n", "app.slice/memory.current=450000000\n"}
            << 2'048'000'000LL << 819'200'000LL << 50 * MB;
        // 100 − 200 is negative, and the expected room is 0.
        QTest::newRow("usage beyond the limit")
            << meminfo << status << QByteArray("0::/job\n") << mounted
            << QStringList{"job/memory.max=100\n", "job/memory.current=200\n"} << 2'048'000'000LL << 819'200'000LL
            << qint64(0);
        // The path "/" puts the limit files at the mount point itself: 2,000,000,000 −
        // 1,500,000,000 = 500 MB.
        QTest::newRow("a container sees its cgroup as the root")
            << meminfo << status << QByteArray("0::/\n") << mounted
            << QStringList{"memory.max=2000000000\n", "memory.current=1500000000\n"} << 2'048'000'000LL << 819'200'000LL
            << 500 * MB;
        // mountinfo writes a space as \040, which must be unescaped to find "uni fied". The v1
        // line names no mounted memory hierarchy, so the room comes from v2: 300 MB.
        QTest::newRow("hierarchy mounted at an escaped path")
            << meminfo << status << QByteArray("12:memory:/x\n0::/job\n")
            << QByteArray("30 24 0:26 / %ROOT%/uni\\040fied rw - cgroup2 cgroup2 rw\n")
            << QStringList{"uni fied/job/memory.max=300000000\n", "uni fied/job/memory.current=0\n"}
            << 2'048'000'000LL << 819'200'000LL << 300 * MB;
        // The room is max − (current − inactive_file): 1,000,000,000 − (900,000,000 − 300,000,000)
        // = 400 MB. Active file cache is not counted as room.
        QTest::newRow("inactive file cache is room")
            << meminfo << status << QByteArray("0::/job\n") << mounted
            << QStringList{"job/memory.max=1000000000\n", "job/memory.current=900000000\n",
                           "job/memory.stat=anon 500000000\nfile 400000000\ninactive_anon 1000\n"
                           "active_file 100000000\ninactive_file 300000000\n"}
            << 2'048'000'000LL << 819'200'000LL << 400 * MB;

        // A hybrid layout: v2 mounted without the memory controller, which
        // v1 holds among its other controllers.
        const QByteArray proc_v1 = "12:pids:/\n4:memory:/app/job\n1:cpu,cpuacct:/app\n0::/\n";
        // Only the memory line and the v2 unified mount matter. The cpu hierarchy has no memory
        // files.
        const QByteArray mounted_v1 = "32 23 0:29 / %ROOT% rw - tmpfs tmpfs rw,mode=755\n"
                                      "33 32 0:30 / %ROOT%/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                                      "36 32 0:33 / %ROOT%/memory rw,relatime - cgroup cgroup rw,memory\n"
                                      "42 32 0:39 / %ROOT%/unified rw - cgroup2 cgroup2 rw\n";
        // The value named `unlimited`. The cases expect it to count as no limit at every level.
        const QString unlimited = QStringLiteral("=9223372036854771712\n");
        // 2,000,000,000 − (1,500,000,000 − 700,000,000 total_inactive_file) = 1.2 GB. The plain
        // inactive_file figure and the v2-style memory.max planted in the v1 folder are not used,
        // and the unlimited ancestors add no bound.
        QTest::newRow("cgroup v1 limit, less its inactive file cache")
            << meminfo << status << proc_v1 << mounted_v1
            << QStringList{"memory/app/job/memory.limit_in_bytes=2000000000\n",
                           "memory/app/job/memory.usage_in_bytes=1500000000\n",
                           "memory/app/job/memory.stat=cache 900000000\ninactive_file 100000000\n"
                           "hierarchical_memory_limit 2000000000\ntotal_inactive_file 700000000\n",
                           "memory/app/memory.limit_in_bytes" + unlimited,
                           "memory/memory.limit_in_bytes" + unlimited,
                           "memory/app/job/memory.max=100\n", "unified/memory.pressure=\n"}
            << 2'048'000'000LL << 819'200'000LL << 1200 * MB;
        // Every level is unlimited, so there is no room figure at all.
        QTest::newRow("cgroup v1 unlimited")
            << meminfo << status << proc_v1 << mounted_v1
            << QStringList{"memory/app/job/memory.limit_in_bytes" + unlimited,
                           "memory/app/job/memory.usage_in_bytes=1500000000\n",
                           "memory/app/memory.limit_in_bytes" + unlimited, "memory/memory.limit_in_bytes" + unlimited}
            << 2'048'000'000LL << 819'200'000LL << ABSENT;
        // The job is unlimited, and its parent leaves 800,000,000 − (700,000,000 − 50,000,000) =
        // 150 MB.
        QTest::newRow("cgroup v1 parent binds harder")
            << meminfo << status << proc_v1 << mounted_v1
            << QStringList{"memory/app/job/memory.limit_in_bytes" + unlimited,
                           "memory/app/job/memory.usage_in_bytes=100000000\n",
                           "memory/app/memory.limit_in_bytes=800000000\n",
                           "memory/app/memory.usage_in_bytes=700000000\n",
                           "memory/app/memory.stat=total_inactive_file 50000000\n"}
            << 2'048'000'000LL << 819'200'000LL << 150 * MB;
        // The mount's root is the process's own cgroup path, so the files sit at the mount point:
        // 500,000,000 − 200,000,000 = 300 MB.
        QTest::newRow("cgroup v1 mounted at the container's own cgroup")
            << meminfo << status << QByteArray("4:memory:/docker/abc\n")
            << QByteArray("36 32 0:33 /docker/abc %ROOT% ro - cgroup cgroup rw,memory\n")
            << QStringList{"memory.limit_in_bytes=500000000\n", "memory.usage_in_bytes=200000000\n"}
            << 2'048'000'000LL << 819'200'000LL << 300 * MB;
        // v1 leaves 500 MB and v2 leaves 300 MB. The smaller of the two is taken.
        QTest::newRow("both hierarchies limited: the nearer")
            << meminfo << status << QByteArray("4:memory:/job\n0::/job\n")
            << QByteArray("36 32 0:33 / %ROOT%/memory rw - cgroup cgroup rw,memory\n"
                          "42 32 0:39 / %ROOT%/unified rw - cgroup2 cgroup2 rw\n")
            << QStringList{"memory/job/memory.limit_in_bytes=500000000\n", "memory/job/memory.usage_in_bytes=0\n",
                           "unified/job/memory.max=300000000\n", "unified/job/memory.current=0\n"}
            << 2'048'000'000LL << 819'200'000LL << 300 * MB;

        // Missing and damaged files give no limit, or the limit alone.
        QTest::newRow("a limit without usage or statistics")
            << meminfo << status << QByteArray("0::/job\n") << mounted << QStringList{"job/memory.max=700000000\n"}
            << 2'048'000'000LL << 819'200'000LL << 700 * MB;
        // The unreadable usage and the malformed statistic lines are ignored, leaving the full 700
        // MB limit.
        QTest::newRow("damaged usage and statistics")
            << meminfo << status << QByteArray("0::/job\n") << mounted
            << QStringList{"job/memory.max=700000000\n", "job/memory.current=lots\n",
                           "job/memory.stat=inactive_file\ninactive_file -5 6\n"}
            << 2'048'000'000LL << 819'200'000LL << 700 * MB;
        // 100 − 900 of cache would be negative. The case expects the whole 700 MB, so nothing is
        // added beyond the limit.
        QTest::newRow("more cache than usage")
            << meminfo << status << QByteArray("0::/job\n") << mounted
            << QStringList{"job/memory.max=700000000\n", "job/memory.current=100\n",
                           "job/memory.stat=inactive_file 900\n"}
            << 2'048'000'000LL << 819'200'000LL << 700 * MB;
        // A negative limit, one too large for 64 bits, and an empty file all count as no limit.
        QTest::newRow("damaged limits")
            << meminfo << status << QByteArray("4:memory:/job\n0::/job\n") << mounted_v1
            << QStringList{"unified/job/memory.max=-1\n", "unified/job/memory.current=0\n",
                           "memory/job/memory.limit_in_bytes=99999999999999999999\n", "memory/memory.limit_in_bytes=\n"}
            << 2'048'000'000LL << 819'200'000LL << ABSENT;
        // Lines without the id:controllers:path form name no cgroup, so the planted limits go
        // unread.
        QTest::newRow("damaged /proc/self/cgroup")
            << meminfo << status << QByteArray("memory\n:\n4::memory\n") << mounted_v1
            << QStringList{"memory/memory.limit_in_bytes=100\n", "unified/memory.max=100\n"}
            << 2'048'000'000LL << 819'200'000LL << ABSENT;
        // "/../other" climbs out of the mounted hierarchy, and "/elsewhere" lies outside the
        // mount's root /docker/abc. None of the planted files may be used.
        QTest::newRow("a cgroup outside what the mount shows")
            << meminfo << status << QByteArray("0::/../other\n4:memory:/elsewhere\n")
            << QByteArray("42 32 0:39 / %ROOT% rw - cgroup2 cgroup2 rw\n"
                          "36 32 0:33 /docker/abc %ROOT%/memory rw - cgroup cgroup rw,memory\n")
            << QStringList{"memory.max=100\n", "other/memory.max=100\n", "memory/memory.limit_in_bytes=100\n",
                           "memory/elsewhere/memory.limit_in_bytes=100\n"}
            << 2'048'000'000LL << 819'200'000LL << ABSENT;
        // Without MemAvailable the system figure is absent, not taken from MemFree. VmSize 10 kB
        // gives 10,240 bytes, and empty cgroup files give no room.
        QTest::newRow("an old kernel without MemAvailable")
            << QByteArray("MemTotal: 16000000 kB\nMemFree: 1000000 kB\n") << QByteArray("VmSize: 10 kB\n")
            << QByteArray() << QByteArray() << QStringList{} << ABSENT << 10'240LL << ABSENT;
    }

    void readings_come_from_the_system_files() {
        QFETCH(QByteArray, meminfo);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, cgroup);
        QFETCH(QByteArray, mountinfo);
        QFETCH(QStringList, tree);
        QFETCH(qint64, system);
        QFETCH(qint64, used);
        QFETCH(qint64, room);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The fake cgroup hierarchy lives inside the temporary folder, and %ROOT% in each
        // mountinfo line points there.
        const QString root = dir.filePath(QStringLiteral("cgroup"));
        MemorySourceFiles files{dir.filePath("meminfo"), dir.filePath("status"), dir.filePath("proc-cgroup"),
                                dir.filePath("mountinfo")};
        write_text(files.meminfo, meminfo);
        write_text(files.process_status, status);
        write_text(files.process_cgroup, cgroup);
        // %ROOT% becomes the absolute path, encoded as the file system expects it.
        write_text(files.mountinfo, QByteArray(mountinfo).replace("%ROOT%", QFile::encodeName(root)));
        for (const QString& entry : tree) {
            // section(…, 1) with its default end keeps everything after the first '=', so a file's
            // contents may themselves contain '='.
            write_text(root + QLatin1Char('/') + entry.section(QLatin1Char('='), 0, 0),
                       entry.section(QLatin1Char('='), 1).toUtf8());
        }
        const MemoryReadings readings = read_memory_readings(files);
        QCOMPARE(readings.system_available, present(system));
        QCOMPARE(qint64(readings.address_space_used), used);
        QCOMPARE(readings.cgroup_room, present(room));
    }

    void the_address_space_limit_is_read() {
#ifdef QUORVANE_UNDER_ASAN
        QSKIP(ASAN_SKIP);
#endif
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
        // 64 GB above what is mapped, far more than the test process will map while the limit is
        // in force.
        const std::int64_t wanted = mapped_now() + 64 * GB;
        // The soft limit cannot be raised above a hard limit lower than this.
        if (saved.rlim_max != RLIM_INFINITY && rlim_t(wanted) > saved.rlim_max) QSKIP("the hard limit is lower");
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(wanted);
        QCOMPARE(setrlimit(RLIMIT_AS, &lowered), 0);
        const MemoryReadings readings = read_memory_readings();
        // Restored before any comparison, since a failing QCOMPARE returns at once and would
        // otherwise leave the limit lowered.
        QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);
        QCOMPARE(readings.address_space_limit, std::optional<std::int64_t>(wanted));
        QVERIFY(readings.address_space_used > 0);
        // The limit less the space used bounds the result. Other sources can only make it smaller.
        QVERIFY(available_memory(readings) <= wanted - readings.address_space_used);
        // With no soft limit at all, the reading must be empty, not a huge number.
        if (saved.rlim_cur == RLIM_INFINITY) QCOMPARE(read_memory_readings().address_space_limit, std::nullopt);
    }

    void opening_needs_pixels_bitmap_and_one_edit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes_per_pixel");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("usable");
        QTest::addColumn<QString>("refusal");  // empty: it fits
        // The expected figures agree with twice the pixels plus a 4-byte-a-pixel bitmap: 2 × (800
        // MB + 400 MB) = 2.4 GB.
        QTest::newRow("16-bit RGBA, 8 bytes a pixel")
            << 10000 << 10000 << 8 << "RGBA;16" << 1200 * MB
            << "not enough memory to open this 10000×10000 RGBA;16 image: needs 2.4 GB, 1.2 GB available";
        // 2 × (400 MB + 100 MB) = 1.0 GB, which is more than 0.9 GB.
        QTest::newRow("float RGBA, 16 bytes a pixel")
            << 5000 << 5000 << 16 << "RGBA;F" << 900 * MB
            << "not enough memory to open this 5000×5000 RGBA;F image: needs 1.0 GB, 0.9 GB available";
        // 2 × (75 MB + 100 MB) = 350 MB, which fits in 900 MB.
        QTest::newRow("the same size in RGB fits") << 5000 << 5000 << 3 << "RGB" << 900 * MB << "";
        // 2 × (3 MB + 4 MB) = 14 MB, exactly the room available. Equal counts as fitting.
        QTest::newRow("exactly enough") << 1000 << 1000 << 3 << "RGB" << 14 * MB << "";
        // One byte less is refused, even though both figures print as 14 MB.
        QTest::newRow("one byte short") << 1000 << 1000 << 3 << "RGB" << 14 * MB - 1
                                        << "not enough memory to open this 1000×1000 RGB image: needs 14 MB, 14 MB available";
        // 2 × (1 MB + 4 MB) = 10 MB, which is more than 5 MB.
        QTest::newRow("grey, 1 byte a pixel") << 1000 << 1000 << 1 << "L" << 5 * MB
                                              << "not enough memory to open this 1000×1000 L image: needs 10 MB, 5 MB available";
    }

    void opening_needs_pixels_bitmap_and_one_edit() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes_per_pixel);
        QFETCH(QString, mode);
        QFETCH(qint64, usable);
        QFETCH(QString, refusal);
        QString said;
        try {
            // The budget passed in includes MEMORY_RESERVE, so `usable` is what remains beyond the
            // reserve.
            require_memory(memory_to_open(width, height, bytes_per_pixel), usable + MEMORY_RESERVE,
                           QStringLiteral("open this %1×%2 %3 image").arg(width).arg(height).arg(mode));
        } catch (const ImagingError& error) {
            // With no throw, `said` stays empty, which is what the fitting cases expect.
            said = error.message();
        }
        QCOMPARE(said, refusal);
    }

    // Buffers are letters with sizes: "A:100" is buffer A of 100 bytes; the
    // same letter twice is one buffer shared by two entries.
    void history_gives_up_the_fewest_oldest_steps_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("undo");
        QTest::addColumn<QStringList>("redo");
        QTest::addColumn<qint64>("needed");
        QTest::addColumn<qint64>("usable");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("undo_dropped");
        QTest::addColumn<int>("redo_dropped");
        const QStringList none;
        QTest::newRow("room enough") << "A:100" << QStringList{"B:100"} << none << 50LL << 60LL << true << 0 << 0;
        // Dropping the oldest step B frees 100, and 60 + 100 = 160 covers 150.
        QTest::newRow("oldest undo step first")
            << "A:100" << QStringList{"B:100", "C:100", "D:100"} << none << 150LL << 60LL << true << 1 << 0;
        // The first B frees nothing while the second still holds it. Dropping both frees 100,
        // giving 160.
        QTest::newRow("a shared buffer frees nothing until its last holder goes")
            << "A:100" << QStringList{"B:100", "B:100", "C:100"} << none << 150LL << 60LL << true << 2 << 0;
        // Step A frees nothing because the current image holds A. B then frees 100.
        QTest::newRow("a step sharing the current image frees nothing")
            << "A:100" << QStringList{"A:100", "B:100"} << none << 150LL << 60LL << true << 2 << 0;
        // A made edit drops the redo steps anyway: they go first.
        QTest::newRow("redo steps before undo steps")
            << "A:100" << QStringList{"B:100", "C:100"} << QStringList{"D:100", "E:100"} << 250LL << 60LL << true << 0
            << 2;
        QTest::newRow("the furthest redo step first")
            << "A:100" << QStringList{"B:100"} << QStringList{"C:100", "D:100"} << 150LL << 60LL << true << 0 << 1;
        // Both redo steps give 260, and B then brings it to 360, which covers 350.
        QTest::newRow("undo steps once every redo step is gone")
            << "A:100" << QStringList{"B:100"} << QStringList{"C:100", "D:100"} << 350LL << 60LL << true << 1 << 2;
        // E gives 30, B gives 40, and C gives 540, which meets 540 exactly. D stays.
        QTest::newRow("undo to the step that is enough once the redo steps are gone")
            << "A:100" << QStringList{"B:10", "C:500", "D:10"} << QStringList{"E:10"} << 540LL << 20LL << true << 2 << 1;
        // Even the whole history gives only 60 + 100 + 100 = 260 of the 1000 needed, so nothing is
        // given up.
        QTest::newRow("not even with no history: nothing given up")
            << "A:100" << QStringList{"B:100"} << QStringList{"C:100"} << 1000LL << 60LL << false << 0 << 0;
        QTest::newRow("no history at all") << "A:100" << none << none << 10LL << 5LL << false << 0 << 0;
    }

    void history_gives_up_the_fewest_oldest_steps() {
        QFETCH(QString, current);
        QFETCH(QStringList, undo);
        QFETCH(QStringList, redo);
        QFETCH(qint64, needed);
        QFETCH(qint64, usable);
        QFETCH(bool, fits);
        QFETCH(int, undo_dropped);
        QFETCH(int, redo_dropped);
        // Letters stand for distinct addresses.
        static const char letters[] = "ABCDEFGH";
        const auto buffer = [](const QString& entry) {
            // strchr returns a pointer into `letters`, so the same letter yields the same id and
            // different letters yield different ids.
            const char* id = std::strchr(letters, entry.at(0).toLatin1());
            return PixelBuffer{id, entry.section(QLatin1Char(':'), 1).toLongLong()};
        };
        const auto buffers = [&](const QStringList& entries) {
            QList<PixelBuffer> list;
            for (const QString& entry : entries) list << buffer(entry);
            return list;
        };
        const HistoryFit fit = plan_history_fit(buffer(current), buffers(undo), buffers(redo), needed, usable);
        QCOMPARE(fit.fits, fits);
        QCOMPARE(fit.undo_to_drop, undo_dropped);
        QCOMPARE(fit.redo_to_drop, redo_dropped);
        if (!fits) {
            // The refusal names everything the history could have given.
            QHash<const void*, std::int64_t> distinct;
            for (const PixelBuffer& entry : buffers(undo) + buffers(redo)) distinct.insert(entry.id, entry.bytes);
            distinct.remove(buffer(current).id);
            std::int64_t freed = 0;
            for (const std::int64_t bytes : distinct) freed += bytes;
            QCOMPARE(qint64(fit.room), usable + freed);
        }
    }

    void the_window_within_a_lowered_address_space_limit_data() {
        QTest::addColumn<QString>("scenario");
        // Each value must match a slot name in LimitedWindowTest exactly, since the child runs the
        // function by that name.
        QTest::newRow("twenty quarter turns") << "twenty_quarter_turns_shorten_the_history";
        QTest::newRow("room from redo steps first") << "room_for_an_edit_comes_from_redo_steps_first";
        QTest::newRow("a preload gives way to an edit") << "a_preload_gives_way_to_an_edit";
        QTest::newRow("edits refused") << "an_edit_refused_for_memory_changes_nothing";
        QTest::newRow("an enlargement that fits") << "an_enlargement_that_fits_is_made";
        QTest::newRow("images refused from the header") << "opening_counts_the_real_bytes_per_pixel";
        QTest::newRow("icon entries refused from their header") << "icon_entries_are_refused_from_their_header";
        QTest::newRow("frames that do not all fit") << "frames_that_do_not_all_fit_leave_the_first";
        QTest::newRow("copy and print refused") << "copy_and_print_refused_for_memory";
    }

    void the_window_within_a_lowered_address_space_limit() {
#ifdef QUORVANE_UNDER_ASAN
        QSKIP(ASAN_SKIP);
#endif
        QFETCH(QString, scenario);
        QProcess child;
        // Each heap arena glibc adds for a new thread reserves 64 MB of
        // address space, and how many threads a busy machine ends up
        // starting is chance: two arenas keep the limit about the pictures.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
        child.setProcessEnvironment(environment);
        // Merged channels let a failure print the child's whole log in one message.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same binary, which main() switches to the limited scenarios because of the
        // flag.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD_FLAG), scenario});
        QVERIFY(child.waitForStarted());
        // Allows up to 600 seconds, enough for the slower scenarios.
        QVERIFY(child.waitForFinished(600'000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // Besides the exit code, the PASS line must name this scenario. A name matching no
        // function would not print it.
        QVERIFY2(output.contains("PASS   : LimitedWindowTest::" + scenario.toLatin1()), output.constData());
    }
};

int main(int argc, char** argv) {
    // A QApplication is needed in either mode, since the child drives real widgets and the
    // clipboard.
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], CHILD_FLAG) == 0) {
        LimitedWindowTest scenario;
        // qExec takes the program name and then the one function name, so the child runs only that
        // scenario, between initTestCase and cleanup.
        return QTest::qExec(&scenario, {QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(argv[2])});
    }
    MemoryTest test;
    // Without the flag, the ordinary tests run with the command line as given.
    return QTest::qExec(&test, argc, argv);
}

#include "test_memory.moc"
