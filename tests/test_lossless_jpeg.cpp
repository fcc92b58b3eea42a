// Saving a JPEG that was only turned, mirrored, cropped on its block grid or
// given new resolution metadata moves the file's DCT coefficients instead of
// encoding it again. jpegtran (libjpeg-turbo's own tool) is the reference:
// the saved file must decode to exactly the pixels of `jpegtran -perfect`
// on the same original, with the original's quantisation tables. Everything
// else is encoded at quality 95, as before.

#include "app/Quorvane.h"
#include "editing/CropDialog.h"
#include "editing/CropWidget.h"
#include "editing/DPIDialog.h"
#include "editing/ResizeDialog.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/ExifBlock.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <vips/vips8>

namespace {

// A photo-like JPEG written by libvips: detail in every block and nothing
// symmetric, so a block moved to the wrong place or turned the wrong way
// shows. `options` are libvips save options (quality 80 gives 4:2:0
// sampling, 16-pixel blocks); `orientation` is stored as the EXIF tag.
void write_photo(const QString& path, int width, int height, const QString& options = QStringLiteral("[Q=80]"),
                 int orientation = 1, int bands = 3) {
    ensure_vips_started();
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage x = xy[0], y = xy[1];
    std::vector<vips::VImage> channels{(x * 7 + y * 3) % 256, (x * y + x) % 251, (y * 5 + (x / 4) * 9) % 256};
    channels.resize(size_t(bands));
    vips::VImage image = vips::VImage::bandjoin(channels).cast(VIPS_FORMAT_UCHAR).copy(
        vips::VImage::option()->set("interpretation", bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
    image = image.copy(vips::VImage::option()->set("xres", 72 / 25.4)->set("yres", 72 / 25.4));
    image.set("orientation", orientation);
    image.write_to_file((path + options).toUtf8().constData());
}

const QByteArray COMMENT("Taken on the pier; printed for Ada");

// What a camera adds to `path`: an EXIF block with the camera's name and a
// thumbnail of the picture, and a comment.
void add_camera_metadata(const QString& path) {
    const QImage thumbnail = fixtures::pattern(24, 16);
    QByteArray thumbnail_jpeg;
    QBuffer buffer(&thumbnail_jpeg);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "JPEG");
    const QByteArray exif_block =
        exif::block({exif::ascii(exif::Ifd::Main, 0x010F, "Camerafirm")}, false, thumbnail_jpeg);
    QByteArray jpeg = exif::with_segment(fixtures::read_bytes(path), 0xE1, exif_block);
    fixtures::write_bytes(path, exif::with_segment(jpeg, 0xFE, COMMENT));
}

bool has_comment(const QString& path) {
    const QByteArray length("\x00", 1);
    return fixtures::read_bytes(path).contains(QByteArray("\xFF\xFE", 2) + length + char(COMMENT.size() + 2) + COMMENT);
}

// Whether the file holds a thumbnail: as libvips (libexif) reads it, or
// as the start of a second JPEG file anywhere in its bytes, which the
// coded picture data cannot contain.
bool has_thumbnail(const QString& path) {
    if (fixtures::read_bytes(path).indexOf(QByteArray("\xFF\xD8\xFF", 3), 2) >= 0) return true;
    const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    gchar** names = vips_image_get_fields(image.get_image());
    bool found = false;
    for (gchar** name = names; *name; ++name) {
        found = found || g_str_has_prefix(*name, "exif-ifd1-") || g_str_equal(*name, "jpeg-thumbnail-data");
    }
    g_strfreev(names);
    return found;
}

// The file's pixels as stored, without applying any EXIF orientation.
vips::VImage stored_pixels(const QString& path) {
    return vips::VImage::new_from_file(QFile::encodeName(path).constData()).copy_memory();
}

// The picture a viewer shows for the file: its EXIF orientation applied.
vips::VImage viewed_pixels(const QString& path) {
    return vips::VImage::new_from_file(QFile::encodeName(path).constData(),
                                       vips::VImage::option()->set("autorotate", true))
        .copy_memory();
}

// The largest difference between two pictures' samples; -1 when their
// sizes or band counts differ.
double max_difference(const vips::VImage& a, const vips::VImage& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bands() != b.bands()) return -1;
    return (a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs().max();
}

double mean_difference(const vips::VImage& a, const vips::VImage& b) {
    return (a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs().avg();
}

// Every DQT segment's payload, in file order.
QList<QByteArray> quantisation_tables(const QString& path) {
    const QByteArray jpeg = fixtures::read_bytes(path);
    QList<QByteArray> tables;
    qsizetype position = 2;
    while (position + 4 <= jpeg.size() && quint8(jpeg[position]) == 0xFF) {
        const quint8 marker = quint8(jpeg[position + 1]);
        if (marker == 0xDA || marker == 0xD9) break;
        const int length = qFromBigEndian<quint16>(jpeg.constData() + position + 2);
        if (marker == 0xDB) tables.append(jpeg.mid(position + 4, length - 2));
        position += 2 + length;
    }
    return tables;
}

// The same tables as sets of divisors: a transform that transposes the
// blocks transposes their tables with them.
QList<QList<int>> table_values(const QString& path) {
    QList<QList<int>> all;
    for (const QByteArray& segment : quantisation_tables(path)) {
        QList<int> values;
        for (const char byte : segment) values.append(quint8(byte));
        std::sort(values.begin(), values.end());
        all.append(values);
    }
    return all;
}

QString header_string(const vips::VImage& image, const char* field) {
    if (image.get_typeof(field) == 0) return {};
    return QString::fromUtf8(image.get_string(field));
}

// jpegtran's lossless result for `arguments` on `source`, always -perfect
// and keeping every marker.
bool run_jpegtran(const QString& source, const QStringList& arguments, const QString& output) {
    QStringList all{QStringLiteral("-perfect"), QStringLiteral("-copy"), QStringLiteral("all")};
    all += arguments;
    all += {QStringLiteral("-outfile"), output, source};
    return QProcess::execute(QStringLiteral("jpegtran"), all) == 0;
}

void press(QDialog* dialog, QDialogButtonBox::StandardButton button) {
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
}

void open_in(Quorvane& window, const QString& path) {
    modal::answer_file_dialog(path);
    window.open_image();
    if (window.document.current_file_path != path) qFatal("could not open %s", qPrintable(path));
}

// Runs one edit as a user would, through the real commands and dialogs:
// "rotate 90", "flip horizontal", "crop x y w h", "resize w h", "dpi 300",
// "dpi-resample 144", "undo", "redo", "save".
void apply(Quorvane& window, const QString& edit) {
    const QStringList words = edit.split(QLatin1Char(' '));
    const QString& command = words[0];
    const auto number = [&](int i) { return words[i].toInt(); };
    if (command == QLatin1String("rotate")) {
        window.rotate_image(number(1));
    } else if (command == QLatin1String("flip")) {
        window.flip_image(words[1]);
    } else if (command == QLatin1String("crop")) {
        const QRect rect(number(1), number(2), number(3), number(4));
        modal::on_next_of<CropDialog>([rect](CropDialog* dialog) {
            dialog->crop_widget->crop_rect = rect;
            press(dialog, QDialogButtonBox::Ok);
        });
        window.crop_image();
    } else if (command == QLatin1String("resize")) {
        const int width = number(1), height = number(2);
        modal::on_next_of<ResizeDialog>([width, height](ResizeDialog* dialog) {
            if (dialog->lock_check->isChecked()) dialog->lock_check->click();
            dialog->width_spin->setValue(width);
            dialog->height_spin->setValue(height);
            press(dialog, QDialogButtonBox::Ok);
        });
        window.resize_image();
    } else if (command == QLatin1String("dpi") || command == QLatin1String("dpi-resample")) {
        const int dpi = number(1);
        const bool resample = command == QLatin1String("dpi-resample");
        modal::on_next_of<DPIDialog>([dpi, resample](DPIDialog* dialog) {
            dialog->dpi_x_spin->setValue(dpi);
            dialog->dpi_y_spin->setValue(dpi);
            if (resample) dialog->resample_check->click();
            press(dialog, QDialogButtonBox::Ok);
        });
        window.change_dpi();
    } else if (command == QLatin1String("undo")) {
        window.undo();
    } else if (command == QLatin1String("redo")) {
        window.redo();
    } else if (command == QLatin1String("save")) {
        window.save_image();
    } else {
        qFatal("unknown edit %s", qPrintable(edit));
    }
}

}  // namespace

class LosslessJpegTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("jpegtran")).isEmpty()) {
            QSKIP("jpegtran (libjpeg-turbo-progs) is not installed");
        }
    }
    void cleanup() { modal::cancel_pending(); }

    void lossless_save_matches_jpegtran_data();
    void lossless_save_matches_jpegtran();
    void exif_orientation_is_written_into_the_pixels_data();
    void exif_orientation_is_written_into_the_pixels();
    void other_edits_are_encoded_at_quality_95_data();
    void other_edits_are_encoded_at_quality_95();
    void save_as_chooses_by_the_target_data();
    void save_as_chooses_by_the_target();
    void orientation_entries_as_the_decoder_reads_them_data();
    void orientation_entries_as_the_decoder_reads_them();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // A fresh copy of `original` to edit and save over, opened in `window`.
    QString open_copy(Quorvane& window, const QString& original) {
        const QString work = path(QStringLiteral("work.jpg"));
        QFile::remove(work);
        QFile::copy(original, work);
        open_in(window, work);
        return work;
    }
    QTemporaryDir dir_;
};

void LosslessJpegTest::lossless_save_matches_jpegtran_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("bands");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("jpegtran");
    QTest::addColumn<int>("dpi");  // expected in the file, 0: not checked

    const QString q80 = QStringLiteral("[Q=80]");
    const QString q80_444 = QStringLiteral("[Q=80,subsample_mode=off]");
    QTest::newRow("no edit at all") << q80 << 3 << QStringList{} << QStringList{} << 0;
    QTest::newRow("quarter turn") << q80 << 3 << QStringList{"rotate 90"} << QStringList{"-rotate", "90"} << 0;
    QTest::newRow("counter-clockwise turn") << q80 << 3 << QStringList{"rotate -90"} << QStringList{"-rotate", "270"}
                                            << 0;
    QTest::newRow("mirror plus half turn")
        << q80 << 3 << QStringList{"flip horizontal", "rotate 180"} << QStringList{"-flip", "vertical"} << 0;
    QTest::newRow("mirror and turn make a transpose")
        << q80 << 3 << QStringList{"flip vertical", "rotate 90"} << QStringList{"-transpose"} << 0;
    QTest::newRow("crop on the grid") << q80 << 3 << QStringList{"crop 16 32 48 16"}
                                      << QStringList{"-crop", "48x16+16+32"} << 0;
    QTest::newRow("turn then crop on the grid") << q80 << 3 << QStringList{"rotate 90", "crop 16 16 33 20"}
                                                << QStringList{"-rotate", "90", "-crop", "33x20+16+16"} << 0;
    // The crop's right edge is on the grid, so after the turn its left is.
    QTest::newRow("crop then turn") << q80 << 3 << QStringList{"crop 0 0 64 48", "rotate 90"}
                                    << QStringList{"-rotate", "90", "-crop", "48x64+16+0"} << 0;
    QTest::newRow("metadata-only DPI change") << q80 << 3 << QStringList{"dpi 300"} << QStringList{} << 300;
    QTest::newRow("DPI change and a turn") << q80 << 3 << QStringList{"dpi 150", "rotate 180"}
                                           << QStringList{"-rotate", "180"} << 150;
    QTest::newRow("4:4:4 crop on the 8-pixel grid") << q80_444 << 3 << QStringList{"crop 8 24 40 17"}
                                                    << QStringList{"-crop", "40x17+8+24"} << 0;
    QTest::newRow("grey picture turned") << q80 << 1 << QStringList{"rotate -90"} << QStringList{"-rotate", "270"}
                                         << 0;
    QTest::newRow("undo a resize") << q80 << 3 << QStringList{"rotate 90", "resize 30 50", "undo"}
                                   << QStringList{"-rotate", "90"} << 0;
    QTest::newRow("undo a crop off the grid") << q80 << 3 << QStringList{"flip horizontal", "crop 3 5 20 20", "undo"}
                                              << QStringList{"-flip", "horizontal"} << 0;
    QTest::newRow("redo a turn") << q80 << 3 << QStringList{"rotate 90", "rotate 90", "undo", "undo", "redo"}
                                 << QStringList{"-rotate", "90"} << 0;
    // No generation loss: the second save still starts from the original.
    QTest::newRow("saved twice") << q80 << 3 << QStringList{"rotate 90", "save", "rotate 90"}
                                 << QStringList{"-rotate", "180"} << 0;
}

void LosslessJpegTest::lossless_save_matches_jpegtran() {
    QFETCH(QString, options);
    QFETCH(int, bands);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, jpegtran);
    QFETCH(int, dpi);

    const QString original = path(QStringLiteral("original.jpg"));
    write_photo(original, 96, 64, options, 1, bands);
    add_camera_metadata(original);
    const QString reference = path(QStringLiteral("reference.jpg"));
    QVERIFY(run_jpegtran(original, jpegtran, reference));

    Quorvane window;
    const QString work = open_copy(window, original);
    for (const QString& edit : edits) apply(window, edit);
    window.save_image();
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: work.jpg (lossless)"));
    QVERIFY(!window.document.has_unsaved_changes);

    const vips::VImage saved = stored_pixels(work);
    QCOMPARE(max_difference(saved, stored_pixels(reference)), 0.0);
    QCOMPARE(QSize(saved.width(), saved.height()), QSize(window.document.current_image->width(), window.document.current_image->height()));
    QCOMPARE(quantisation_tables(work), quantisation_tables(reference));
    QCOMPARE(table_values(work), table_values(original));
    QCOMPARE(vips_image_get_orientation(saved.get_image()), 1);
    QVERIFY(has_comment(work));
    QVERIFY(header_string(saved, "exif-ifd0-Make").startsWith(QLatin1String("Camerafirm")));
    if (dpi) {
        QCOMPARE(std::lround(saved.xres() * 25.4), long(dpi));
        QCOMPARE(decode_image(work).dpi(), (Resolution{double(dpi), double(dpi)}));
    }
}

void LosslessJpegTest::exif_orientation_is_written_into_the_pixels_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("edits");
    for (int orientation = 2; orientation <= 8; ++orientation) {
        QTest::addRow("orientation %d", orientation) << orientation << QStringList{};
    }
    QTest::newRow("orientation 6 turned back") << 6 << QStringList{"rotate -90"};
    QTest::newRow("orientation 8 turned and cropped") << 8 << QStringList{"rotate 180", "crop 16 0 32 40"};
}

// The saved file is upright and says so: what the user saw, with
// orientation 1 and EXIF's pixel dimensions to match.
void LosslessJpegTest::exif_orientation_is_written_into_the_pixels() {
    QFETCH(int, orientation);
    QFETCH(QStringList, edits);

    const QString original = path(QStringLiteral("rotated.jpg"));
    // Quality 95 keeps the comparison with what is shown tight.
    write_photo(original, 96, 64, QStringLiteral("[Q=95,subsample_mode=off]"), orientation);
    Quorvane window;
    const QString work = open_copy(window, original);
    for (const QString& edit : edits) apply(window, edit);
    const vips::VImage shown = window.document.current_image->pixels().image;
    window.save_image();
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: work.jpg (lossless)"));

    const vips::VImage saved = stored_pixels(work);
    QCOMPARE(vips_image_get_orientation(saved.get_image()), 1);
    QVERIFY(header_string(saved, "exif-ifd0-Orientation").startsWith(QLatin1String("1 ")));
    QCOMPARE(QSize(saved.width(), saved.height()), QSize(shown.width(), shown.height()));
    QVERIFY(header_string(saved, "exif-ifd2-PixelXDimension").startsWith(QString::number(saved.width()) + ' '));
    QVERIFY(header_string(saved, "exif-ifd2-PixelYDimension").startsWith(QString::number(saved.height()) + ' '));
    // Decoding turned coefficients and turning decoded pixels round their
    // last bits differently; a wrong turn or mirror differs everywhere.
    QVERIFY2(mean_difference(saved, shown) < 1.0, qPrintable(QString::number(mean_difference(saved, shown))));
    QCOMPARE(table_values(work), table_values(original));
    if (edits == QStringList{"rotate -90"}) QCOMPARE(max_difference(saved, stored_pixels(original)), 0.0);
}

void LosslessJpegTest::other_edits_are_encoded_at_quality_95_data() {
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QSize>("saved");

    QTest::newRow("size off the grid, turned") << QSize(643, 481) << QStringList{"rotate 90"} << QSize(481, 643);
    QTest::newRow("size off the grid, mirrored") << QSize(100, 64) << QStringList{"flip horizontal"} << QSize(100, 64);
    QTest::newRow("crop off the grid") << QSize(96, 64) << QStringList{"crop 5 3 40 40"} << QSize(40, 40);
    QTest::newRow("mirror moves the crop's edge off the grid")
        << QSize(96, 64) << QStringList{"crop 0 0 40 64", "flip horizontal"} << QSize(40, 64);
    QTest::newRow("resize") << QSize(96, 64) << QStringList{"resize 48 32"} << QSize(48, 32);
    QTest::newRow("turn then resize") << QSize(96, 64) << QStringList{"rotate 90", "resize 32 48"} << QSize(32, 48);
    QTest::newRow("DPI resample") << QSize(96, 64) << QStringList{"dpi-resample 144"} << QSize(192, 128);
    QTest::newRow("redo a resize") << QSize(96, 64) << QStringList{"rotate 90", "resize 30 50", "undo", "redo"}
                                   << QSize(30, 50);
}

void LosslessJpegTest::other_edits_are_encoded_at_quality_95() {
    QFETCH(QSize, photo);
    QFETCH(QStringList, edits);
    QFETCH(QSize, saved);

    const QString original = path(QStringLiteral("plain.jpg"));
    write_photo(original, photo.width(), photo.height(), QStringLiteral("[Q=80,strip]"));
    add_camera_metadata(original);
    QVERIFY(has_thumbnail(original));
    Quorvane window;
    const QString work = open_copy(window, original);
    for (const QString& edit : edits) apply(window, edit);
    window.save_image();
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Saved: work.jpg"));

    const vips::VImage written = stored_pixels(work);
    QCOMPARE(QSize(written.width(), written.height()), saved);
    QVERIFY(table_values(work) != table_values(original));
    QCOMPARE(decode_image(original).metadata().value(QStringLiteral("quality")).toInt(), 80);
    QCOMPARE(decode_image(work).metadata().value(QStringLiteral("quality")).toInt(), 95);
    // The camera's EXIF block stays, but not its picture of the pixels as
    // they were; the comment stays too.
    QVERIFY(header_string(written, "exif-ifd0-Make").startsWith(QLatin1String("Camerafirm")));
    QVERIFY(!has_thumbnail(work));
    QVERIFY(has_comment(work));
}

void LosslessJpegTest::save_as_chooses_by_the_target_data() {
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("JPEG to .jpeg") << "photo.jpg" << "turned.JPEG" << true;
    QTest::newRow("JPEG to .png") << "photo.jpg" << "turned.png" << false;
    QTest::newRow("PNG to .jpg") << "photo.png" << "turned.jpg" << false;
}

void LosslessJpegTest::save_as_chooses_by_the_target() {
    QFETCH(QString, opened);
    QFETCH(QString, target);
    QFETCH(bool, lossless);

    write_photo(path(QStringLiteral("photo.jpg")), 96, 64);
    write_photo(path(QStringLiteral("photo.png")), 96, 64, QString());
    QFile::remove(path(target));
    Quorvane window;
    open_in(window, path(opened));
    window.rotate_image(90);
    modal::answer_file_dialog(path(target));
    window.save_image_as();
    QCOMPARE(window.status_bar->currentMessage(),
             QStringLiteral("Saved: %1%2").arg(target, lossless ? QStringLiteral(" (lossless)") : QString()));
    QCOMPARE(table_values(path(target)) == table_values(path(QStringLiteral("photo.jpg"))), lossless);
    if (lossless) {
        QVERIFY(run_jpegtran(path(QStringLiteral("photo.jpg")), {QStringLiteral("-rotate"), QStringLiteral("90")},
                             path(QStringLiteral("reference.jpg"))));
        QCOMPARE(max_difference(stored_pixels(path(target)), stored_pixels(path(QStringLiteral("reference.jpg")))), 0.0);
    }
}

void LosslessJpegTest::orientation_entries_as_the_decoder_reads_them_data() {
    QTest::addColumn<QList<exif::Entry>>("entries");
    QTest::addColumn<bool>("little_endian");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("lossless");

    using exif::Ifd;
    const auto orientation = [](quint16 type, qint32 value) {
        return exif::integer(Ifd::Main, exif::ORIENTATION, type, value);
    };
    const QList<std::pair<const char*, QList<exif::Entry>>> entry_lists{
        // The decoder believes the first of two.
        {"1 then 3", {orientation(exif::SHORT, 1), orientation(exif::SHORT, 3)}},
        {"3 then 1", {orientation(exif::SHORT, 3), orientation(exif::SHORT, 1)}},
        {"1 then 6", {orientation(exif::SHORT, 1), orientation(exif::SHORT, 6)}},
        {"SHORT 2", {orientation(exif::SHORT, 2)}},
        {"LONG 2", {orientation(exif::LONG, 2)}},
        {"SSHORT 2", {orientation(exif::SSHORT, 2)}},
        {"BYTE 2", {orientation(exif::BYTE, 2)}},
        {"LONG 6", {orientation(exif::LONG, 6)}},
        {"SSHORT 7", {orientation(exif::SSHORT, 7)}},
        {"BYTE 5", {orientation(exif::BYTE, 5)}},
        {"SLONG 4", {orientation(exif::SLONG, 4)}},
    };
    for (const auto& [name, entries] : entry_lists) {
        for (const bool little : {true, false}) {
            for (const QStringList& edits : {QStringList{}, QStringList{"rotate 90"}}) {
                QTest::addRow("%s, %s, %s", name, little ? "II" : "MM", edits.isEmpty() ? "no edit" : "turned")
                    << entries << little << edits << true;
            }
        }
    }
    // The decoder also reads digits written as text, which the lossless
    // path does not rewrite: read back, the result is not the picture shown,
    // and the save encodes it instead.
    // A 6 gives the written file the wrong shape, a 2 the right shape with
    // the picture mirrored.
    for (const char* digit : {"6", "2"}) {
        const exif::Entry text{Ifd::Main, exif::ORIENTATION, exif::ASCII, 2, QByteArray(digit) + '\0'};
        QTest::addRow("ASCII %s, no edit", digit) << QList<exif::Entry>{text} << false << QStringList{} << false;
        QTest::addRow("ASCII %s, turned", digit) << QList<exif::Entry>{text} << true << QStringList{"rotate 90"}
                                                 << false;
    }
}

// Save As to a JPEG writes what the window shows, however the file's
// orientation was recorded, and every orientation entry says upright.
void LosslessJpegTest::orientation_entries_as_the_decoder_reads_them() {
    QFETCH(QList<exif::Entry>, entries);
    QFETCH(bool, little_endian);
    QFETCH(QStringList, edits);
    QFETCH(bool, lossless);

    const QString plain = path(QStringLiteral("plain.jpg"));
    write_photo(plain, 96, 64, QStringLiteral("[Q=95,subsample_mode=off,strip]"));
    const QString original = path(QStringLiteral("tagged.jpg"));
    fixtures::write_bytes(original,
                          exif::with_segment(fixtures::read_bytes(plain), 0xE1, exif::block(entries, little_endian)));

    Quorvane window;
    open_copy(window, original);
    for (const QString& edit : edits) apply(window, edit);
    const vips::VImage shown = window.document.current_image->pixels().image;
    const QString saved = path(QStringLiteral("saved.jpg"));
    QFile::remove(saved);
    modal::answer_file_dialog(saved);
    window.save_image_as();
    QCOMPARE(window.status_bar->currentMessage(),
             QStringLiteral("Saved: saved.jpg%1").arg(lossless ? QStringLiteral(" (lossless)") : QString()));

    const vips::VImage viewed = viewed_pixels(saved);
    QCOMPARE(QSize(viewed.width(), viewed.height()), QSize(shown.width(), shown.height()));
    // Moved coefficients round differently from turned pixels, an encode at
    // quality 95 a little more; a picture put the wrong way differs by tens.
    const double difference = mean_difference(viewed, shown);
    QVERIFY2(difference < (lossless ? 1.0 : 3.0), qPrintable(QString::number(difference)));
    for (const qint64 value : exif::orientation_entries(fixtures::read_bytes(saved))) QCOMPARE(value, 1);
}

QTEST_MAIN(LosslessJpegTest)
#include "test_lossless_jpeg.moc"
