// Edits and saves of a file of several frames, through the real window:
// every edit applies to each frame as one history step, and Save writes
// every frame back with its delays, loop count and TIFF compression, read
// back by libvips and by Qt's GIF reader. A format of one picture gets the
// frame shown, after a question.

#include "app/Quorvane.h"
#include "editing/ConvertDialog.h"
#include "editing/CropDialog.h"
#include "editing/CropWidget.h"
#include "editing/DPIDialog.h"
#include "editing/ResizeDialog.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/ImageView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <tiffio.h>
#include <vips/vips8>

namespace {

const QList<QRgb> COLOURS = {qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 255), qRgb(255, 255, 0),
                             qRgb(255, 0, 255)};
const std::vector<int> DELAYS = {40, 80, 120, 40, 80};
constexpr int LOOP = 3;
const QSize WIDE(40, 30);
const QSize TALL(20, 50);
// The TIFF's pages are of two sizes, one after the other.
QSize page_size(int page) { return page % 2 == 0 ? WIDE : TALL; }

// A frame of `size` in `colour` with a white 8 × 8 mark at its top left
// corner, which shows where an edit put that corner.
vips::VImage marked_frame(QSize size, QRgb colour) {
    const vips::VImage flat =
        (vips::VImage::black(size.width(), size.height(), vips::VImage::option()->set("bands", 3)) +
         std::vector<double>{double(qRed(colour)), double(qGreen(colour)), double(qBlue(colour))})
            .cast(VIPS_FORMAT_UCHAR);
    const vips::VImage mark = (vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 3)) + 255).cast(VIPS_FORMAT_UCHAR);
    return flat.insert(mark, 0, 0).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A GIF or WebP animation of the five colours, 40 × 30, with DELAYS and LOOP.
void write_animation(const QString& path) {
    std::vector<vips::VImage> frames;
    for (const QRgb colour : COLOURS) frames.push_back(marked_frame(WIDE, colour));
    vips::VImage tall = vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1)).copy();
    tall.set(VIPS_META_PAGE_HEIGHT, WIDE.height());
    tall.set("delay", DELAYS);
    tall.set("loop", LOOP);
    const QByteArray name = QFile::encodeName(path) + (path.endsWith(QLatin1String(".webp")) ? "[lossless]" : "");
    tall.write_to_file(name.constData());
}

// A deflate-compressed TIFF of a page of each size in `sizes`, in the
// colours one after another; by default five pages of two sizes.
void write_pages(const QString& path, const QList<QSize>& sizes = {WIDE, TALL, WIDE, TALL, WIDE}) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    QVERIFY(tiff);
    for (int page = 0; page < sizes.size(); ++page) {
        const QSize size = sizes[page];
        const vips::VImage frame = marked_frame(size, COLOURS[page]);
        size_t length = 0;
        void* pixels = frame.write_to_memory(&length);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height());
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, int(sizes.size()));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, size.height());
        TIFFWriteEncodedStrip(tiff, 0, pixels, tmsize_t(length));
        TIFFWriteDirectory(tiff);
        g_free(pixels);
    }
    TIFFClose(tiff);
}

// Each page's compression scheme, as libtiff reads it.
QList<int> tiff_compressions(const QString& path) {
    QList<int> schemes;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) return schemes;
    do {
        uint16_t scheme = 0;
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &scheme);
        schemes << scheme;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return schemes;
}

// One frame of a file, as libvips reads it back.
struct ReadFrame {
    QSize size;
    QRgb centre = 0;
    QRgb top_left = 0;
    QRgb top_right = 0;
};

QRgb pixel_at(const vips::VImage& image, int x, int y) {
    const std::vector<double> values = image.getpoint(x, y);
    return qRgb(int(values[0]), int(values[1]), int(values[2]));
}

ReadFrame read_frame(const vips::VImage& frame) {
    const vips::VImage rgb = frame.extract_band(0, vips::VImage::option()->set("n", 3));
    return {QSize(frame.width(), frame.height()), pixel_at(rgb, frame.width() / 2, frame.height() / 2),
            pixel_at(rgb, 1, 1), pixel_at(rgb, frame.width() - 2, 1)};
}

// Every frame of the file at `path`, with the delays and loop count libvips
// reads there.
struct ReadFile {
    QList<ReadFrame> frames;
    std::vector<int> delays;
    int loop = -1;
    double dpi = 0;
};

ReadFile read_back(const QString& path) {
    forget_cached_loads();
    ReadFile read;
    const QByteArray name = QFile::encodeName(path);
    const vips::VImage first = vips::VImage::new_from_file(name.constData());
    const int pages = vips_image_get_typeof(first.get_image(), VIPS_META_N_PAGES) ? first.get_int(VIPS_META_N_PAGES) : 1;
    read.dpi = first.xres() * 25.4;
    if (path.endsWith(QLatin1String(".tif"))) {
        for (int page = 0; page < pages; ++page) {
            read.frames << read_frame(vips::VImage::new_from_file(name.constData(),
                                                                  vips::VImage::option()->set("page", page)));
        }
        return read;
    }
    const vips::VImage all = vips::VImage::new_from_file(name.constData(), vips::VImage::option()->set("n", -1));
    const int height = vips_image_get_page_height(all.get_image());
    for (int page = 0; page < all.height() / height; ++page) {
        read.frames << read_frame(all.extract_area(0, page * height, all.width(), height));
    }
    if (vips_image_get_typeof(all.get_image(), "delay")) read.delays = all.get_array_int("delay");
    if (vips_image_get_typeof(all.get_image(), "loop")) read.loop = all.get_int("loop");
    return read;
}

// Close enough for a GIF's palette and a resampled edge.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

const QRgb WHITE = qRgb(255, 255, 255);

// Where the white mark is, after a resample and a lossy save (Save writes
// WebP at libvips's own quality) have softened it.
bool looks_white(QRgb pixel, QRgb frame_colour) { return distance(pixel, WHITE) < distance(pixel, frame_colour); }

void press(QDialog* dialog, QDialogButtonBox::StandardButton button) {
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
}

// What each edit does to a frame of `size`: its new size, and whether the
// top left mark ends at the top right.
struct EditOutcome {
    QSize size;
    bool mark_on_right = false;
};

// Runs `edit` in `window` through its dialog, answered as a user would.
void run_edit(Quorvane& window, const QString& edit) {
    if (edit == QLatin1String("turn")) {
        window.rotate_image(90);
    } else if (edit == QLatin1String("mirror")) {
        window.flip_image(QStringLiteral("horizontal"));
    } else if (edit == QLatin1String("crop")) {
        modal::on_next_of<CropDialog>([](CropDialog* dialog) {
            dialog->crop_widget->crop_rect = QRect(0, 0, 30, 24);
            press(dialog, QDialogButtonBox::Ok);
        });
        window.crop_image();
    } else if (edit == QLatin1String("resize")) {
        modal::on_next_of<ResizeDialog>([](ResizeDialog* dialog) {
            dialog->width_spin->setValue(20);
            dialog->height_spin->setValue(15);
            press(dialog, QDialogButtonBox::Ok);
        });
        window.resize_image();
    } else {
        const bool resample = edit == QLatin1String("dpi resampled");
        modal::on_next_of<DPIDialog>([resample](DPIDialog* dialog) {
            dialog->dpi_x_spin->setValue(144);
            dialog->dpi_y_spin->setValue(144);
            if (resample) dialog->resample_check->click();
            press(dialog, QDialogButtonBox::Ok);
        });
        window.change_dpi();
    }
}

// `dpi` is the resolution the file had: Change DPI with resampling keeps
// the print size.
EditOutcome expected(const QString& edit, QSize size, double dpi) {
    if (edit == QLatin1String("turn")) return {size.transposed(), true};
    if (edit == QLatin1String("mirror")) return {size, true};
    if (edit == QLatin1String("crop")) return {size.boundedTo(QSize(30, 24)), false};
    // The first frame goes to 20 × 15, half its size; a page of another
    // size keeps its proportions.
    if (edit == QLatin1String("resize")) return {size / 2, false};
    if (edit == QLatin1String("dpi resampled")) {
        return {QSize(qRound(size.width() * 144 / dpi), qRound(size.height() * 144 / dpi)), false};
    }
    return {size, false};
}

QSize source_size(const QString& name, int frame) { return name.endsWith(QLatin1String(".tif")) ? page_size(frame) : WIDE; }

void check_frames(const ReadFile& read, const QString& name, const QString& edit, double dpi) {
    QCOMPARE(read.frames.size(), COLOURS.size());
    for (int index = 0; index < COLOURS.size(); ++index) {
        const EditOutcome outcome = expected(edit, source_size(name, index), dpi);
        const ReadFrame& frame = read.frames[index];
        QCOMPARE(frame.size, outcome.size);
        QVERIFY2(near(frame.centre, COLOURS[index]), qPrintable(QStringLiteral("frame %1").arg(index)));
        QVERIFY(looks_white(outcome.mark_on_right ? frame.top_right : frame.top_left, COLOURS[index]));
        QVERIFY(!looks_white(outcome.mark_on_right ? frame.top_left : frame.top_right, COLOURS[index]));
    }
}

}  // namespace

class FrameEditsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    void write_source(const QString& name) {
        QFile::remove(path(name));
        if (name.endsWith(QLatin1String(".tif"))) write_pages(path(name));
        else write_animation(path(name));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ensure_vips_started();
    }

    void cleanup() { modal::cancel_pending(); }

    void an_edit_and_save_keep_every_frame_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("edit");
        for (const char* name : {"anim.gif", "anim.webp", "pages.tif"}) {
            for (const char* edit : {"turn", "mirror", "crop", "resize", "dpi resampled", "dpi"}) {
                QTest::addRow("%s, %s", name, edit) << QString::fromLatin1(name) << QString::fromLatin1(edit);
            }
        }
    }

    void an_edit_and_save_keep_every_frame() {
        QFETCH(QString, name);
        QFETCH(QString, edit);
        write_source(name);
        Quorvane window;
        open_in(window, path(name));
        QCOMPARE(window.document.current_image->frame_count(), COLOURS.size());
        const double dpi = window.document.current_image->dpi().value_or(Resolution{}).x;

        run_edit(window, edit);
        // One edit, one step, every frame.
        QCOMPARE(window.document.undo_stack.size(), 1);
        QCOMPARE(window.document.current_image->frame_count(), COLOURS.size());
        for (int index = 0; index < COLOURS.size(); ++index) {
            const RasterImage frame = window.document.current_image->frame(index);
            QCOMPARE(QSize(frame.width(), frame.height()), expected(edit, source_size(name, index), dpi).size);
        }
        const bool animation = !name.endsWith(QLatin1String(".tif"));
        QCOMPARE(window.is_animation_playing(), animation);

        // Save writes over the file without a question: nothing is lost.
        const auto question = modal::answer_message_box(QMessageBox::No);
        window.save_image();
        QVERIFY(!question->seen);
        QVERIFY(!window.document.has_unsaved_changes);
        QCOMPARE(window.document.current_file_frames, COLOURS.size());

        const ReadFile read = read_back(path(name));
        check_frames(read, name, edit, dpi);
        if (animation) {
            QCOMPARE(read.delays, DELAYS);
            QCOMPARE(read.loop, LOOP);
        } else {
            // Deflate stays deflate on every page.
            QCOMPARE(tiff_compressions(path(name)), QList<int>(COLOURS.size(), COMPRESSION_ADOBE_DEFLATE));
            QCOMPARE(qRound(read.dpi), edit.startsWith(QLatin1String("dpi")) ? 144 : 72);
        }
    }

    // An edit, Undo and Redo leave the view on the page or frame it showed,
    // playing or paused as it was.
    void an_edit_keeps_the_frame_shown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("playing");
        for (const char* edit : {"turn", "mirror", "crop", "resize", "dpi resampled", "dpi", "undo", "redo"}) {
            QTest::addRow("page 2 of a TIFF, %s", edit) << "pages.tif" << QString::fromLatin1(edit) << false;
            QTest::addRow("GIF paused on frame 4, %s", edit) << "anim.gif" << QString::fromLatin1(edit) << false;
            QTest::addRow("GIF playing from frame 4, %s", edit) << "anim.gif" << QString::fromLatin1(edit) << true;
        }
    }

    void an_edit_keeps_the_frame_shown() {
        QFETCH(QString, name);
        QFETCH(QString, edit);
        QFETCH(bool, playing);
        write_source(name);
        Quorvane window;
        open_in(window, path(name));
        // Undo and Redo take back an edit made on the first frame.
        if (edit == QLatin1String("undo") || edit == QLatin1String("redo")) run_edit(window, QStringLiteral("turn"));
        if (edit == QLatin1String("redo")) window.undo();
        const bool pages = name.endsWith(QLatin1String(".tif"));
        const int frame = pages ? 1 : 3;
        // Stepping pauses, and no frame plays on until the event loop runs.
        while (window.shown_frame() != frame) window.next_frame();
        if (playing) window.play_animation(true);
        QCOMPARE(window.is_animation_playing(), playing);

        if (edit == QLatin1String("undo")) window.undo();
        else if (edit == QLatin1String("redo")) window.redo();
        else run_edit(window, edit);

        QCOMPARE(window.shown_frame(), frame);
        QCOMPARE(window.is_animation_playing(), playing);
        const QString kind = pages ? QStringLiteral("Page") : QStringLiteral("Frame");
        QCOMPARE(window.frame_label->text(), QStringLiteral("%1 %2 of %3").arg(kind).arg(frame + 1).arg(COLOURS.size()));
        // The view shows that frame of the edited picture.
        const QImage& shown = window.image_label->picture();
        const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
        QVERIFY2(near(centre, COLOURS[frame]), qPrintable(QString::number(centre, 16)));
        const RasterImage edited = window.document.current_image->frame(frame);
        QCOMPARE(window.image_label->picture_size(), QSize(edited.width(), edited.height()));
        // A playing animation plays on from there.
        if (playing) QTRY_VERIFY(window.shown_frame() != frame);
    }

    // Qt's GIF reader, a decoder of its own, plays the saved file as
    // libvips wrote it.
    void a_saved_gif_plays_in_another_decoder() {
        write_source(QStringLiteral("anim.gif"));
        int loops_before = 0;
        {
            QImageReader original(path("anim.gif"));
            loops_before = original.loopCount();
        }
        Quorvane window;
        open_in(window, path("anim.gif"));
        window.rotate_image(90);
        window.save_image();

        QImageReader reader(path("anim.gif"));
        QCOMPARE(reader.imageCount(), COLOURS.size());
        QCOMPARE(reader.loopCount(), loops_before);
        for (int index = 0; index < COLOURS.size(); ++index) {
            const QImage frame = reader.read();
            QVERIFY(!frame.isNull());
            QCOMPARE(frame.size(), WIDE.transposed());
            QVERIFY(near(frame.pixel(frame.width() / 2, frame.height() / 2), COLOURS[index]));
            QVERIFY(near(frame.pixel(frame.width() - 2, 1), WHITE));
            QCOMPARE(reader.nextImageDelay(), DELAYS[size_t(index)]);
        }
    }

    // A crop chosen on the first page cuts each page to the part of the
    // rectangle that lies on it; a page the rectangle misses altogether
    // refuses the crop by its number, and the document stays as it was.
    void crop_on_pages_of_two_sizes_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("on_small_page");  // empty: refused
        QTest::newRow("within both pages") << QRect(4, 4, 12, 5) << QRect(4, 4, 12, 5);
        QTest::newRow("past the small page's corner") << QRect(4, 4, 30, 20) << QRect(4, 4, 16, 6);
        QTest::newRow("past the small page's right edge") << QRect(6, 2, 30, 6) << QRect(6, 2, 14, 6);
        QTest::newRow("beside the small page") << QRect(24, 2, 10, 6) << QRect();
        QTest::newRow("below the small page") << QRect(2, 14, 10, 10) << QRect();
    }

    void crop_on_pages_of_two_sizes() {
        QFETCH(QRect, rect);
        QFETCH(QRect, on_small_page);
        const QSize large(40, 30), small(20, 10);
        QFile::remove(path("two sizes.tif"));
        write_pages(path("two sizes.tif"), {large, small});
        Quorvane window;
        open_in(window, path("two sizes.tif"));
        QCOMPARE(window.document.current_image->frame_count(), 2);
        QCOMPARE(window.document.current_image->frame(1).width(), small.width());
        const RasterImage opened = *window.document.current_image;
        const auto box = modal::answer_message_box(QMessageBox::Ok);
        modal::on_next_of<CropDialog>([rect](CropDialog* dialog) {
            dialog->crop_widget->crop_rect = rect;
            press(dialog, QDialogButtonBox::Ok);
        });
        window.crop_image();

        if (on_small_page.isEmpty()) {
            QVERIFY(box->seen);
            QCOMPARE(box->text, QStringLiteral("Failed to crop image:\nthe crop lies outside frame 2 (20×10)"));
            QVERIFY(window.document.current_image->shares_pixels_with(opened));
            QVERIFY(window.document.current_image->frame(1).shares_pixels_with(opened.frame(1)));
            QVERIFY(window.document.undo_stack.isEmpty());
            QVERIFY(!window.document.has_unsaved_changes);
            return;
        }
        QVERIFY2(!box->seen, qPrintable(box->text));
        const RasterImage& cropped = *window.document.current_image;
        QCOMPARE(cropped.frame_count(), 2);
        QCOMPARE(window.document.undo_stack.size(), 1);
        const QList<QRect> cuts = {rect, on_small_page};
        for (int page = 0; page < 2; ++page) {
            const RasterImage frame = cropped.frame(page);
            const QRect cut = cuts[page];
            QCOMPARE(QSize(frame.width(), frame.height()), cut.size());
            // Each cut starts where the rectangle does on its page: the
            // white mark covers the page's first 8 × 8 pixels.
            const std::vector<double> samples = pixel_samples(frame);
            for (const QPoint at : {QPoint(0, 0), QPoint(cut.width() - 1, cut.height() - 1)}) {
                const QPoint source = cut.topLeft() + at;
                const QRgb expected = source.x() < 8 && source.y() < 8 ? WHITE : COLOURS[page];
                const size_t first = size_t((at.y() * frame.width() + at.x()) * 3);
                const QRgb found = qRgb(int(samples[first]), int(samples[first + 1]), int(samples[first + 2]));
                QVERIFY2(found == expected, qPrintable(QStringLiteral("page %1 at %2,%3").arg(page + 1).arg(at.x()).arg(at.y())));
            }
        }
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cropped to %1x%2").arg(rect.width()).arg(rect.height()));
        window.undo();
        QVERIFY(window.document.current_image->frame(1).shares_pixels_with(opened.frame(1)));
    }

    void undo_and_redo_take_every_frame_back_and_forth() {
        write_source(QStringLiteral("pages.tif"));
        Quorvane window;
        open_in(window, path("pages.tif"));
        const RasterImage opened = *window.document.current_image;
        window.rotate_image(90);
        const RasterImage turned = *window.document.current_image;
        window.undo();
        QCOMPARE(window.document.current_image->frame_count(), COLOURS.size());
        for (int index = 0; index < COLOURS.size(); ++index) {
            QVERIFY(window.document.current_image->frame(index).shares_pixels_with(opened.frame(index)));
        }
        QVERIFY(!window.document.has_unsaved_changes);
        window.redo();
        QCOMPARE(window.document.current_image->frame_count(), COLOURS.size());
        for (int index = 0; index < COLOURS.size(); ++index) {
            QVERIFY(window.document.current_image->frame(index).shares_pixels_with(turned.frame(index)));
            QCOMPARE(window.document.current_image->frame(index).width(), page_size(index).height());
        }
        QVERIFY(window.document.has_unsaved_changes);
    }

    // A format of one picture gets the frame shown, once the user agrees;
    // No writes nothing.
    void save_as_one_picture_asks_first_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }

    void save_as_one_picture_asks_first() {
        QFETCH(int, answer);
        write_source(QStringLiteral("anim.gif"));
        const QString png = path(QStringLiteral("frame %1.png").arg(answer));
        Quorvane window;
        open_in(window, path("anim.gif"));
        window.next_frame();
        window.next_frame();
        modal::answer_file_dialog(png);
        const auto question = modal::answer_message_box(QMessageBox::StandardButton(answer));
        window.save_image_as();
        QVERIFY(question->seen);
        QCOMPARE(question->title, QStringLiteral("Save Image"));
        QCOMPARE(question->text, QStringLiteral("anim.gif holds 5 frames. Saving keeps only the one shown; the others "
                                                "will be lost. Save anyway?"));
        if (answer == QMessageBox::No) {
            QVERIFY(!QFile::exists(png));
            QCOMPARE(window.document.current_image->frame_count(), COLOURS.size());
            QCOMPARE(window.document.current_file_path, path("anim.gif"));
            return;
        }
        const ReadFile read = read_back(png);
        QCOMPARE(read.frames.size(), 1);
        QVERIFY(near(read.frames[0].centre, COLOURS[2]));
        QCOMPARE(window.document.current_image->frame_count(), 1);
        QCOMPARE(window.document.current_file_frames, 1);
        QVERIFY(!window.document.has_unsaved_changes);
    }

    // Convert Format keeps every frame in a format of frames, and the shown
    // one, saying so, in the others.
    void convert_keeps_what_the_format_holds_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("frames");
        QTest::newRow("TIFF") << "TIFF" << "converted.tif" << int(COLOURS.size());
        QTest::newRow("WebP") << "WEBP" << "converted.webp" << int(COLOURS.size());
        QTest::newRow("PNG") << "PNG" << "converted.png" << 1;
        QTest::newRow("JPEG") << "JPEG" << "converted.jpg" << 1;
    }

    void convert_keeps_what_the_format_holds() {
        QFETCH(QString, format);
        QFETCH(QString, file);
        QFETCH(int, frames);
        write_source(QStringLiteral("anim.gif"));
        Quorvane window;
        open_in(window, path("anim.gif"));
        window.next_frame();
        modal::on_next_of<ConvertDialog>([format](ConvertDialog* dialog) {
            dialog->format_combo->setCurrentIndex(dialog->format_combo->findText(format, Qt::MatchFixedString));
            QCOMPARE(dialog->get_format(), format);
            press(dialog, QDialogButtonBox::Ok);
        });
        modal::answer_file_dialog(path(file));
        window.convert_format();
        const ReadFile read = read_back(path(file));
        QCOMPARE(read.frames.size(), frames);
        QCOMPARE(window.document.current_image->frame_count(), frames);
        QCOMPARE(window.document.current_file_frames, frames);
        if (frames == 1) {
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Converted the shown frame of 5"));
            QVERIFY(near(read.frames[0].centre, COLOURS[1]));
        } else {
            for (int index = 0; index < frames; ++index) QVERIFY(near(read.frames[index].centre, COLOURS[index]));
        }
    }
};

QTEST_MAIN(FrameEditsTest)
#include "test_frame_edits.moc"
