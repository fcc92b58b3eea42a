// Help ▸ Image Information: the text rules as tables, then the real dialog
// through the command, the menu entry and the toolbar button.

#include "app/Quorvane.h"
#include "editing/CropDialog.h"
#include "editing/CropWidget.h"
#include "editing/ResizeDialog.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageEncoder.h"
#include "imaging/Resample.h"
#include "imaging/Transforms.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/IccDescription.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/VipsRuntime.h"
#include "info/ImageInfoDialog.h"
#include "info/InfoText.h"
#include "info/ShotText.h"
#include "support/ExifBlock.h"
#include "support/Fixtures.h"
#include "support/IccProfile.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <vips/vips8>

namespace {

// What an information dialog showed, read when it was answered.
struct InfoSeen {
    // Stays false unless the handler ran, so a test can tell "no dialog appeared" apart from "a
    // dialog appeared with unexpected rows".
    bool seen = false;
    QString title;
    // The dialog's minimumWidth() as it was while the dialog was open; dialog_lists_a_jpeg expects
    // 500.
    int minimum_width = 0;
    // Text of the first widget in the dialog's top-level layout, and only if that widget is a
    // QLabel; otherwise it stays empty.
    QString heading;
    // Key and value texts of each QFormLayout row, in the order the form lists them, so tests can
    // compare row order as well as content.
    QList<std::pair<QString, QString>> rows;
    // Starts true and is set false as soon as any value label cannot be selected with the mouse,
    // so it is true only if every value row allows selection.
    bool values_selectable = true;

    // Returns the value of the first row whose key matches exactly, colon included (for example
    // "DPI:").
    QString value(const QString& key) const {
        for (const auto& [k, v] : rows) {
            if (k == key) return v;
        }
        // A missing row yields the marker "<absent>" rather than an empty string, so an expected
        // "<absent>" can be told apart from a row that is present but empty.
        return QStringLiteral("<absent>");
    }
    // Keys in form order, compared whole against BASE_KEYS plus extras so that both which rows
    // appear and their order are checked.
    QStringList keys() const {
        QStringList out;
        for (const auto& row : rows) out << row.first;
        return out;
    }
};

// Reads the next information dialog, then presses its OK button.
std::shared_ptr<InfoSeen> read_info_dialog() {
    // Shared between the returned pointer and the handler, so the handler can fill it in after
    // this function has returned and the caller reads it once the modal call comes back.
    auto seen = std::make_shared<InfoSeen>();
    // Registers a one-shot handler before the command that opens the dialog is called; the handler
    // reads the dialog while it is still open and then closes it, so the command returns.
    modal::on_next_of<ImageInfoDialog>([seen](ImageInfoDialog* dialog) {
        seen->seen = true;
        seen->title = dialog->windowTitle();
        seen->minimum_width = dialog->minimumWidth();
        // Only the first QFormLayout under the dialog is read; if there is none, the loop below
        // records no rows.
        const auto* form = dialog->findChild<QFormLayout*>();
        // The heading is taken by position: item 0 of the dialog's layout must be its widget.
        const auto* heading = qobject_cast<QLabel*>(dialog->layout()->itemAt(0)->widget());
        if (heading) seen->heading = heading->text();
        // Every row is assumed to have a QLabel in both the label and the field role; key and
        // value are dereferenced without checks.
        for (int row = 0; form && row < form->rowCount(); ++row) {
            const auto* key = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            const auto* value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            seen->rows.append({key->text(), value->text()});
            // One value label without TextSelectableByMouse is enough to clear values_selectable
            // for the whole dialog.
            if (!(value->textInteractionFlags() & Qt::TextSelectableByMouse)) seen->values_selectable = false;
        }
        // Pressing OK is what ends the dialog's modal loop; without it, the call that showed the
        // dialog would not return.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    return seen;
}

// The nine rows every dialog in these tests starts with, in this order; optional rows for format
// and shot come after them.
const QStringList BASE_KEYS = {"Filename:", "Location:",   "File Size:", "Dimensions:",  "Aspect Ratio:",
                               "Format:",   "Color Mode:", "DPI:",       "Total Pixels:"};
// The row of this run's display, after every row of the file.
const QStringList DISPLAY_KEYS = {"Display Profile:"};
// Rows built from what a camera recorded, in the order the dialog lists them, placed after the
// format rows (such as "JPEG Quality:") and before DISPLAY_KEYS.
const QStringList SHOT_KEYS = {"Camera:",   "Lens:", "Taken:",        "Exposure:", "Aperture:",
                               "ISO:",      "Focal Length:", "GPS:",  "Color Profile:"};

// The EXIF tags the rows read, by IFD.
namespace tag {
// Tags read from the main IFD.
constexpr quint16 MAKE = 0x010f, MODEL = 0x0110, X_RESOLUTION = 0x011a, DATE_TIME = 0x0132;
// Tags read from the Exif sub-IFD.
constexpr quint16 EXPOSURE_TIME = 0x829a, F_NUMBER = 0x829d, ISO = 0x8827, DATE_TIME_ORIGINAL = 0x9003,
                  OFFSET_TIME = 0x9010, OFFSET_TIME_ORIGINAL = 0x9011, FOCAL_LENGTH = 0x920a,
                  FOCAL_LENGTH_35MM = 0xa405, LENS_MAKE = 0xa433, LENS_MODEL = 0xa434;
// GPS IFD tags: each hemisphere letter has its own tag, separate from the degree, minute and
// second rationals.
constexpr quint16 LATITUDE_REF = 1, LATITUDE = 2, LONGITUDE_REF = 3, LONGITUDE = 4;
}  // namespace tag

using exif::Ifd;
using Entries = QList<exif::Entry>;

// Helpers that build single EXIF entries for a chosen IFD, so the data rows read as tag and value.
exif::Entry main_text(quint16 t, const QByteArray& text) { return exif::ascii(Ifd::Main, t, text); }
exif::Entry exif_text(quint16 t, const QByteArray& text) { return exif::ascii(Ifd::Exif, t, text); }
// An unsigned rational entry holding one value, numerator over denominator, written as given
// without reduction (for example 10/2500).
exif::Entry exif_fraction(quint16 t, quint32 numerator, quint32 denominator) {
    return exif::rationals(Ifd::Exif, t, {{numerator, denominator}});
}
exif::Entry exif_short(quint16 t, quint16 value) { return exif::shorts(Ifd::Exif, t, {value}); }
exif::Entry gps_ref(quint16 t, const QByteArray& letter) { return exif::ascii(Ifd::Gps, t, letter); }
// A GPS rational entry of any number of parts, which lets tests build coordinates of two or four
// parts as well as the usual three.
exif::Entry gps_parts(quint16 t, const QList<std::pair<quint32, quint32>>& parts) {
    return exif::rationals(Ifd::Gps, t, parts);
}

// 48° 51' 30.24" N, 2° 17' 40.20" W in degrees, minutes and seconds.
const Entries TOWER = {gps_ref(tag::LATITUDE_REF, "N"), gps_parts(tag::LATITUDE, {{48, 1}, {51, 1}, {3024, 100}}),
                       gps_ref(tag::LONGITUDE_REF, "W"),
                       gps_parts(tag::LONGITUDE, {{2, 1}, {17, 1}, {4020, 100}})};

// Flattens rows to "key value"; keys carry their colon, so the Camera row becomes "Camera: Canon
// EOS R5", the form used in every expected list.
QStringList lines_of(const QList<InfoRow>& rows) {
    QStringList lines;
    for (const InfoRow& row : rows) lines << row.key + QLatin1Char(' ') + row.value;
    return lines;
}

// libvips's text form of an EXIF field, which its savers write back as
// the entry.
std::pair<QString, QString> field(const char* name, const char* value) {
    // Both strings are read as Latin-1, so only plain ASCII field names and values should be
    // passed.
    return {QString::fromLatin1(name), QString::fromLatin1(value)};
}

}  // namespace

// File-format rules are tested through free functions with data tables; dialog tests open files in
// a Quorvane window and read the modal dialog through read_info_dialog.
class InfoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Builds the shared fixtures in the temporary directory once, before any test runs; the dialog
    // tests open these files by name.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // A 120 × 80 three-band JPEG at quality 85; the trailing 300 matches the "300 × 300" DPI
        // row the JPEG tests expect.
        fixtures::write_vips(dir_.filePath("photo.jpg"), 120, 80, 3, QStringLiteral("[Q=85]"), 300);
        fixtures::write_vips(dir_.filePath("scan.tif"), 64, 48, 3, QStringLiteral("[compression=lzw]"));
        fixtures::write_vips(dir_.filePath("plain.png"), 30, 20, 3);
        // Two bands (grey plus alpha) give the mode "LA", which the colour-mode table leaves as it
        // is.
        fixtures::write_vips(dir_.filePath("grey-alpha.png"), 7, 7, 2);
        // A 16 × 16 JPEG whose EXIF holds only main-IFD entries, X resolution among them, and
        // nothing that a shot row reads.
        fixtures::write_bytes(dir_.filePath("plain-exif.jpg"),
                              exif::jpeg_with(exif::block({exif::rationals(Ifd::Main, tag::X_RESOLUTION, {{72, 1}}),
                                                           exif::shorts(Ifd::Main, 0x0112, {1})}),
                                              16, 16));
    }

    // QtTest calls this after every test function; any pending modal handler is cancelled so it
    // cannot answer a dialog in the next test.
    void cleanup() { modal::cancel_pending(); }

    // Binary units: 1024 bytes make a KB, 1024 KB make an MB, and MB is the largest unit.
    void file_size_text_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addRow("0") << qint64(0) << "0 bytes";
        QTest::addRow("1023") << qint64(1023) << "1023 bytes";
        // 1024 is the first value shown in KB; the 1023 row above is still in bytes.
        QTest::addRow("1024") << qint64(1024) << "1.00 KB";
        // 1535 / 1024 = 1.499..., which rounds to two decimals as "1.50 KB".
        QTest::addRow("1535") << qint64(1535) << "1.50 KB";
        // 1048575 / 1024 = 1023.999..., which rounds up to "1024.00" and still stays in KB because
        // the value is below 1048576.
        QTest::addRow("1048575") << qint64(1048575) << "1024.00 KB";
        QTest::addRow("1048576") << qint64(1048576) << "1.00 MB";
        // 5 × 1024³ bytes is 5120 MB; with no GB unit the MB count keeps growing. The product is
        // built in qint64 so that it does not overflow.
        QTest::addRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5120.00 MB";
    }

    void file_size_text() {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(::file_size_text(bytes), expected);
    }

    // The ratio is width and height divided by their greatest common divisor; below one million
    // pixels the count is shown with comma grouping, and from one million up in Megapixels to two
    // decimals.
    void ratio_and_pixel_count_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("pixels");
        // gcd(1920, 1080) = 120 gives 16:9; 1920 × 1080 = 2,073,600 gives "2.07 Megapixels".
        QTest::addRow("1920x1080") << 1920 << 1080 << "16:9" << "2.07 Megapixels";
        QTest::addRow("1000x1000") << 1000 << 1000 << "1:1" << "1.00 Megapixels";
        // 999 and 1000 share no divisor, so the ratio stays unreduced; 999,000 is below one
        // million and so is shown as a grouped count.
        QTest::addRow("999x1000") << 999 << 1000 << "999:1000" << "999,000";
        QTest::addRow("7x7") << 7 << 7 << "1:1" << "49";
        QTest::addRow("1x999") << 1 << 999 << "1:999" << "999";
        QTest::addRow("1000x1") << 1000 << 1 << "1000:1" << "1,000";
        QTest::addRow("1600x1200") << 1600 << 1200 << "4:3" << "1.92 Megapixels";
        // 50000 × 50000 = 2.5e9, more than a 32-bit int holds, and the test expects "2500.00
        // Megapixels", so the product must be computed without int overflow.
        QTest::addRow("50000x50000") << 50000 << 50000 << "1:1" << "2500.00 Megapixels";
    }

    void ratio_and_pixel_count() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, ratio);
        QFETCH(QString, pixels);
        QCOMPARE(aspect_ratio_text(width, height), ratio);
        QCOMPARE(total_pixels_text(width, height), pixels);
    }

    // Known mode codes map to descriptions; other codes, lower-case variants among them, come back
    // unchanged.
    void color_mode_text_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        QTest::addRow("1") << "1" << "1-bit pixels, black and white";
        QTest::addRow("L") << "L" << "Grayscale (8-bit)";
        QTest::addRow("P") << "P" << "Palette mode (8-bit)";
        QTest::addRow("RGB") << "RGB" << "True Color (24-bit)";
        QTest::addRow("RGBA") << "RGBA" << "True Color with Alpha (32-bit)";
        QTest::addRow("CMYK") << "CMYK" << "CMYK (32-bit)";
        QTest::addRow("YCbCr") << "YCbCr" << "YCbCr (24-bit)";
        QTest::addRow("LAB") << "LAB" << "LAB (24-bit)";
        QTest::addRow("HSV") << "HSV" << "HSV (24-bit)";
        QTest::addRow("I") << "I" << "Integer pixels (32-bit)";
        QTest::addRow("F") << "F" << "Floating point pixels (32-bit)";
        // Codes outside the known set are returned verbatim, so "LA", "I;16", "RGB;16" and
        // lower-case "rgb" show as they are.
        QTest::addRow("LA") << "LA" << "LA";
        QTest::addRow("I;16") << "I;16" << "I;16";
        QTest::addRow("RGB;16") << "RGB;16" << "RGB;16";
        QTest::addRow("rgb") << "rgb" << "rgb";
    }

    void color_mode_text() {
        QFETCH(QString, mode);
        QFETCH(QString, expected);
        QCOMPARE(::color_mode_text(mode), expected);
    }

    // A missing resolution shows "72 × 72"; otherwise each axis is rounded on its own, half to
    // even.
    void dpi_text_data() {
        QTest::addColumn<double>("x");  // 0: no resolution
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("expected");
        // x = 0 stands for "no resolution": dpi_text below is passed nullopt, not a zero
        // Resolution.
        QTest::addRow("none") << 0.0 << 0.0 << "72 × 72";
        // 299.9994 rounds to 300, so a small floating-point error does not show up.
        QTest::addRow("300") << 299.9994 << 300.0 << "300 × 300";
        // Exact halves round to the even neighbour: 72.5 becomes 72 and 73.5 becomes 74.
        QTest::addRow("ties to even") << 72.5 << 73.5 << "72 × 74";
        QTest::addRow("mixed") << 96.49 << 150.51 << "96 × 151";
    }

    void dpi_text() {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, expected);
        // A Resolution is built only when x is positive; y is not checked on its own.
        const std::optional<Resolution> dpi = x > 0 ? std::optional<Resolution>(Resolution{x, y}) : std::nullopt;
        QCOMPARE(::dpi_text(dpi), expected);
    }

    // What a block records, read at decode and shown as the rows' texts, in
    // both byte orders and with or without the "Exif" header PNG and WebP
    // files leave out.
    void shot_rows_from_exif_data() {
        // Each row gives the EXIF entries and the exact lines shot_rows must produce, in order; an
        // empty list means no shot rows at all.
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("expected");

        // Exposure 1/250, aperture 56/10 = 5.6, and focal length 50 with a 35 mm value of 75;
        // TOWER gives 48 + 51/60 + 30.24/3600 = 48.8584 and 2 + 17/60 + 40.20/3600 = 2.2945, shown
        // to six decimals.
        QTest::addRow("everything")
            << (Entries{main_text(tag::MAKE, "Canon"), main_text(tag::MODEL, "Canon EOS 5D Mark IV"),
                        exif_text(tag::LENS_MODEL, "EF24-70mm f/2.8L II USM"),
                        exif_text(tag::DATE_TIME_ORIGINAL, "2024:05:03 14:22:10"),
                        exif_text(tag::OFFSET_TIME_ORIGINAL, "+02:00"), exif_fraction(tag::EXPOSURE_TIME, 1, 250),
                        exif_fraction(tag::F_NUMBER, 56, 10), exif_short(tag::ISO, 400),
                        exif_fraction(tag::FOCAL_LENGTH, 50, 1), exif_short(tag::FOCAL_LENGTH_35MM, 75)} +
                TOWER)
            << QStringList{"Camera: Canon EOS 5D Mark IV", "Lens: EF24-70mm f/2.8L II USM",
                           "Taken: 2024-05-03 14:22:10 +02:00", "Exposure: 1/250 s", "Aperture: f/5.6", "ISO: 400",
                           "Focal Length: 50 mm (75 mm in 35 mm film)", "GPS: 48.858400° N, 2.294500° W"};
        // A block with only a main-IFD resolution must give no rows, not empty ones.
        QTest::addRow("nothing of the shot") << Entries{exif::rationals(Ifd::Main, tag::X_RESOLUTION, {{72, 1}})}
                                             << QStringList{};

        // Camera and lens names.
        QTest::addRow("make is a company, model names it")
            << Entries{main_text(tag::MAKE, "NIKON CORPORATION"), main_text(tag::MODEL, "NIKON D850")}
            << QStringList{"Camera: NIKON D850"};
        // The model does not start with the make, so the two are joined; in the NIKON row above,
        // the model already names the make and is shown alone.
        QTest::addRow("model without the make")
            << Entries{main_text(tag::MAKE, "SONY"), main_text(tag::MODEL, "ILCE-7M3")}
            << QStringList{"Camera: SONY ILCE-7M3"};
        // The make must match as a whole word: "Pentaxian" only starts with "Pentax", so the make
        // is still shown in front.
        QTest::addRow("make's name only as part of a word")
            << Entries{main_text(tag::MAKE, "Pentax"), main_text(tag::MODEL, "Pentaxian 1")}
            << QStringList{"Camera: Pentax Pentaxian 1"};
        QTest::addRow("model alone") << Entries{main_text(tag::MODEL, "iPhone 12")} << QStringList{"Camera: iPhone 12"};
        QTest::addRow("make alone") << Entries{main_text(tag::MAKE, "Apple")} << QStringList{"Camera: Apple"};
        // A make of blanks alone counts as missing; tabs, control characters and line ends
        // collapse into single spaces and are trimmed.
        QTest::addRow("blanks and control characters")
            << Entries{main_text(tag::MAKE, "   "), main_text(tag::MODEL, "  Canon\tEOS\x01 R5 \r\n")}
            << QStringList{"Camera: Canon EOS R5"};
        // The joined text "Make " plus 300 x's is cut to 200 characters, leaving 195 x's.
        QTest::addRow("at most 200 characters")
            << Entries{main_text(tag::MAKE, "Make"), main_text(tag::MODEL, QByteArray(300, 'x'))}
            << QStringList{"Camera: Make " + QString(195, 'x')};
        // The 200-character cut would fall between the two halves of the final character, so the
        // whole character and what follows are dropped, leaving the 199 x's.
        QTest::addRow("cut before a character of two halves")
            << Entries{main_text(tag::MODEL, QByteArray(199, 'x') + "\xF0\x9F\x98\x80yy")}
            << QStringList{"Camera: " + QString(199, 'x')};
        QTest::addRow("lens make before the model")
            << Entries{exif_text(tag::LENS_MAKE, "Canon"), exif_text(tag::LENS_MODEL, "RF50mm F1.8 STM")}
            << QStringList{"Lens: Canon RF50mm F1.8 STM"};
        QTest::addRow("lens model names its make")
            << Entries{exif_text(tag::LENS_MAKE, "SIGMA"), exif_text(tag::LENS_MODEL, "SIGMA 35mm F1.4 DG")}
            << QStringList{"Lens: SIGMA 35mm F1.4 DG"};
        // A lens make without a lens model produces no Lens row.
        QTest::addRow("lens make alone names no lens") << Entries{exif_text(tag::LENS_MAKE, "Canon")} << QStringList{};

        // Times.
        QTest::addRow("taken, no offset") << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2019:01:02 03:04:05")}
                                          << QStringList{"Taken: 2019-01-02 03:04:05"};
        QTest::addRow("taken, negative offset")
            << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2019:01:02 03:04:05"),
                       exif_text(tag::OFFSET_TIME_ORIGINAL, "-05:30")}
            << QStringList{"Taken: 2019-01-02 03:04:05 -05:30"};
        // With no DateTimeOriginal, the main-IFD DateTime is used, together with its own
        // OffsetTime.
        QTest::addRow("written time when no taken time")
            << Entries{main_text(tag::DATE_TIME, "2023:12:31 23:59:59"), exif_text(tag::OFFSET_TIME, "+01:00")}
            << QStringList{"Taken: 2023-12-31 23:59:59 +01:00"};
        // When both times exist, the original is used; the written time's offset is not attached
        // to it, so no offset is shown.
        QTest::addRow("taken time before written time")
            << Entries{main_text(tag::DATE_TIME, "2023:12:31 23:59:59"), exif_text(tag::OFFSET_TIME, "+01:00"),
                       exif_text(tag::DATE_TIME_ORIGINAL, "2020:06:01 12:00:00")}
            << QStringList{"Taken: 2020-06-01 12:00:00"};
        // An invalid original time falls back to the written time, and the original's offset goes
        // with it, since the written time has no OffsetTime.
        QTest::addRow("impossible taken time, written time shown")
            << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2024:13:45 99:00:00"),
                       exif_text(tag::OFFSET_TIME_ORIGINAL, "+02:00"), main_text(tag::DATE_TIME, "2024:05:03 14:22:10")}
            << QStringList{"Taken: 2024-05-03 14:22:10"};
        // The date must exist in the calendar: 30 February is rejected, and with no other time no
        // row is made.
        QTest::addRow("30 February") << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2023:02:30 10:00:00")}
                                     << QStringList{};
        // Blank and all-zero clocks, and dates written with dashes instead of colons, are all
        // rejected.
        QTest::addRow("blank clock") << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "    :  :     :  :  ")}
                                     << QStringList{};
        QTest::addRow("zero clock") << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "0000:00:00 00:00:00")}
                                    << QStringList{};
        QTest::addRow("dashed date") << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2024-05-03 14:22:10")}
                                     << QStringList{};
        // An offset outside the range of real time zones, or one without a sign, is dropped while
        // the time itself is kept.
        QTest::addRow("offset beyond any zone")
            << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2019:01:02 03:04:05"),
                       exif_text(tag::OFFSET_TIME_ORIGINAL, "+15:00")}
            << QStringList{"Taken: 2019-01-02 03:04:05"};
        QTest::addRow("offset without sign")
            << Entries{exif_text(tag::DATE_TIME_ORIGINAL, "2019:01:02 03:04:05"),
                       exif_text(tag::OFFSET_TIME_ORIGINAL, "02:00")}
            << QStringList{"Taken: 2019-01-02 03:04:05"};

        // Exposure.
        QTest::addRow("fraction reduced") << Entries{exif_fraction(tag::EXPOSURE_TIME, 10, 2500)}
                                          << QStringList{"Exposure: 1/250 s"};
        // After reduction, 3/10 keeps a numerator other than 1, so it stays a fraction.
        QTest::addRow("fraction not of one") << Entries{exif_fraction(tag::EXPOSURE_TIME, 3, 10)}
                                             << QStringList{"Exposure: 3/10 s"};
        QTest::addRow("one second") << Entries{exif_fraction(tag::EXPOSURE_TIME, 1, 1)}
                                    << QStringList{"Exposure: 1 s"};
        // Exposures of a second or more are shown as decimal seconds: 5/2 gives 2.5 and 300/10
        // gives 30, without a trailing ".0".
        QTest::addRow("seconds with a decimal") << Entries{exif_fraction(tag::EXPOSURE_TIME, 5, 2)}
                                                << QStringList{"Exposure: 2.5 s"};
        QTest::addRow("whole seconds") << Entries{exif_fraction(tag::EXPOSURE_TIME, 300, 10)}
                                       << QStringList{"Exposure: 30 s"};
        QTest::addRow("signed fraction") << Entries{exif::srationals(Ifd::Exif, tag::EXPOSURE_TIME, {{1, 60}})}
                                         << QStringList{"Exposure: 1/60 s"};
        // A signed rational is accepted when positive (1/60 above), but a negative value gives no
        // row.
        QTest::addRow("negative fraction") << Entries{exif::srationals(Ifd::Exif, tag::EXPOSURE_TIME, {{-1, 60}})}
                                           << QStringList{};
        // A zero denominator or zero exposure gives no row, and so does a tag holding two values
        // or text instead of a rational.
        QTest::addRow("zero denominator") << Entries{exif_fraction(tag::EXPOSURE_TIME, 1, 0)} << QStringList{};
        QTest::addRow("zero exposure") << Entries{exif_fraction(tag::EXPOSURE_TIME, 0, 1)} << QStringList{};
        QTest::addRow("two exposures") << Entries{exif::rationals(Ifd::Exif, tag::EXPOSURE_TIME, {{1, 250}, {1, 125}})}
                                       << QStringList{};
        QTest::addRow("exposure as text") << Entries{exif_text(tag::EXPOSURE_TIME, "1/250")} << QStringList{};

        // Aperture, ISO, focal length.
        QTest::addRow("whole f-number") << Entries{exif_fraction(tag::F_NUMBER, 80, 10)}
                                        << QStringList{"Aperture: f/8"};
        // 1414/1000 = 1.414, rounded to one decimal as f/1.4; whole values such as 80/10 drop the
        // decimal and show f/8.
        QTest::addRow("f-number rounded to one decimal") << Entries{exif_fraction(tag::F_NUMBER, 1414, 1000)}
                                                         << QStringList{"Aperture: f/1.4"};
        QTest::addRow("f-number 0/0") << Entries{exif_fraction(tag::F_NUMBER, 0, 0)} << QStringList{};
        QTest::addRow("f-number 0") << Entries{exif_fraction(tag::F_NUMBER, 0, 1)} << QStringList{};
        // Only the first ISO value counts; ISO 0 on its own gives no row.
        QTest::addRow("ISO, first of several") << Entries{exif::shorts(Ifd::Exif, tag::ISO, {3200, 0})}
                                               << QStringList{"ISO: 3200"};
        QTest::addRow("ISO 0") << Entries{exif_short(tag::ISO, 0)} << QStringList{};
        QTest::addRow("focal length with a decimal, no 35 mm equivalent")
            << Entries{exif_fraction(tag::FOCAL_LENGTH, 42, 10)} << QStringList{"Focal Length: 4.2 mm"};
        // A 35 mm equivalent of 0 means unknown, so no bracketed part is added.
        QTest::addRow("35 mm equivalent 0 means unknown")
            << Entries{exif_fraction(tag::FOCAL_LENGTH, 24, 1), exif_short(tag::FOCAL_LENGTH_35MM, 0)}
            << QStringList{"Focal Length: 24 mm"};
        // An invalid focal length removes the whole row, even when a valid 35 mm value is present.
        QTest::addRow("35 mm equivalent of a focal length 24/0")
            << Entries{exif_fraction(tag::FOCAL_LENGTH, 24, 0), exif_short(tag::FOCAL_LENGTH_35MM, 36)}
            << QStringList{};

        // Position.
        QTest::addRow("south and east")
            << Entries{gps_ref(tag::LATITUDE_REF, "S"), gps_parts(tag::LATITUDE, {{33, 1}, {51, 1}, {3096, 100}}),
                       gps_ref(tag::LONGITUDE_REF, "E"), gps_parts(tag::LONGITUDE, {{151, 1}, {12, 1}, {4080, 100}})}
            << QStringList{"GPS: 33.858600° S, 151.211333° E"};
        // Degrees may carry the full value as a fraction with zero minutes and seconds:
        // 488584/10000 gives 48.858400.
        QTest::addRow("decimal degrees")
            << Entries{gps_ref(tag::LATITUDE_REF, "N"), gps_parts(tag::LATITUDE, {{488584, 10000}, {0, 1}, {0, 1}}),
                       gps_ref(tag::LONGITUDE_REF, "E"), gps_parts(tag::LONGITUDE, {{22945, 10000}, {0, 1}, {0, 1}})}
            << QStringList{"GPS: 48.858400° N, 2.294500° E"};
        // Returns a copy of TOWER with one entry replaced; indices follow TOWER's order: 0
        // latitude ref, 1 latitude, 2 longitude ref, 3 longitude.
        const auto tower_with = [](int index, const exif::Entry& replacement) {
            Entries entries = TOWER;
            entries[index] = replacement;
            return entries;
        };
        // A coordinate must have exactly three parts, each with a nonzero denominator and within
        // range (latitude 91° is rejected); any failure removes the whole GPS row.
        QTest::addRow("latitude of two parts")
            << tower_with(1, gps_parts(tag::LATITUDE, {{48, 1}, {51, 1}})) << QStringList{};
        QTest::addRow("longitude of four parts")
            << tower_with(3, gps_parts(tag::LONGITUDE, {{2, 1}, {17, 1}, {40, 1}, {0, 1}})) << QStringList{};
        QTest::addRow("zero denominator in the seconds")
            << tower_with(1, gps_parts(tag::LATITUDE, {{48, 1}, {51, 1}, {3024, 0}})) << QStringList{};
        QTest::addRow("beyond the pole")
            << tower_with(1, gps_parts(tag::LATITUDE, {{91, 1}, {0, 1}, {0, 1}})) << QStringList{};
        // Both hemisphere letters must be present and known, and both axes must be present;
        // otherwise there is no GPS row.
        QTest::addRow("no hemisphere") << Entries{TOWER[1], TOWER[2], TOWER[3]} << QStringList{};
        QTest::addRow("unknown hemisphere") << tower_with(2, gps_ref(tag::LONGITUDE_REF, "X")) << QStringList{};
        QTest::addRow("latitude alone") << Entries{TOWER[0], TOWER[1]} << QStringList{};
    }

    void shot_rows_from_exif() {
        QFETCH(Entries, entries);
        QFETCH(QStringList, expected);
        // Each data row runs four times: both TIFF byte orders, each with and without the leading
        // six-byte "Exif\0\0" header.
        for (const bool little_endian : {false, true}) {
            const QByteArray block = exif::block(entries, little_endian);
            for (const bool bare : {false, true}) {
                // mid(6) drops exactly the header bytes, giving the bare TIFF form;
                // exif_shot_metadata must accept both forms.
                const QVariantMap metadata = exif_shot_metadata(bare ? block.mid(6) : block);
                const QStringList lines = lines_of(shot_rows(metadata));
                if (lines != expected) {
                    // QCOMPARE stops at the first mismatch without showing which of the four
                    // variants failed, so the variant is logged first.
                    qWarning() << (little_endian ? "II" : "MM") << (bare ? "without header" : "with header");
                }
                QCOMPARE(lines, expected);
            }
        }
    }

    void broken_exif_blocks_record_nothing_data() {
        QTest::addColumn<QByteArray>("block");
        // A valid one-entry block, used as the base for the damaged variants below.
        const QByteArray whole = exif::block({main_text(tag::MODEL, "Canon EOS R5")});
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("header only") << QByteArray("Exif\0\0", 6);
        QTest::addRow("cut inside the entry") << whole.left(20);
        // Keeps everything after the first 14 bytes of the valid block and swaps those bytes for a
        // header the row names "not TIFF".
        QTest::addRow("not TIFF") << QByteArray("Exif\0\0XX\0*\0\0\0\x08", 14) + whole.mid(14);
        QTest::addRow("text") << QByteArray("no EXIF here at all");
    }

    void broken_exif_blocks_record_nothing() {
        QFETCH(QByteArray, block);
        // A damaged block must yield an empty map, not part of one and not an error.
        QCOMPARE(exif_shot_metadata(block), QVariantMap());
    }

    void icc_description_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("expected");  // empty: none
        QTest::addRow("version 2") << icc::version2_profile("sRGB IEC61966-2.1") << "sRGB IEC61966-2.1";
        // In a version 4 profile, the enUS entry is chosen even when another language is listed
        // before it; with one language, that entry is used whatever it is.
        QTest::addRow("version 4, English chosen")
            << icc::version4_profile({{"deDE", "Anzeige P3"}, {"enUS", "Display P3"}}) << "Display P3";
        QTest::addRow("version 4, one language")
            << icc::version4_profile({{"frFR", "Écran P3 ☼"}}) << "Écran P3 ☼";
        QTest::addRow("controls and blanks") << icc::version2_profile("  Wide\nGamut\x7f ") << "Wide Gamut";
        // Through value_or in the test, an empty description, a truncated profile and non-profile
        // bytes all end up as the same empty string.
        QTest::addRow("empty description") << icc::version2_profile("") << "";
        QTest::addRow("truncated") << icc::version2_profile("sRGB").left(100) << "";
        QTest::addRow("not a profile") << QByteArray(200, 'x') << "";
        QTest::addRow("nothing") << QByteArray() << "";
    }

    void icc_description() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, expected);
        QCOMPARE(::icc_description(profile).value_or(QString()), expected);
    }

    void dialog_lists_a_jpeg() {
        Quorvane window;
        const QString path = dir_.filePath("photo.jpg");
        open_in(window, path);
        const auto seen = read_info_dialog();
        // show_image_info runs the dialog modally; the handler set up by read_info_dialog reads it
        // and presses OK before this call returns.
        window.show_image_info();
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Image Information"));
        QCOMPARE(seen->minimum_width, 500);
        QCOMPARE(seen->heading, QStringLiteral("Image Details"));
        // A JPEG adds "JPEG Quality:" right after the base rows; the display profile row always
        // comes last.
        QCOMPARE(seen->keys(), BASE_KEYS + QStringList{"JPEG Quality:"} + DISPLAY_KEYS);
        QVERIFY(seen->values_selectable);
        QCOMPARE(seen->value("Filename:"), QStringLiteral("photo.jpg"));
        // Location is the absolute directory of the file, without the filename.
        QCOMPARE(seen->value("Location:"), QFileInfo(path).absolutePath());
        QCOMPARE(seen->value("File Size:"), ::file_size_text(QFileInfo(path).size()));
        QCOMPARE(seen->value("Dimensions:"), QStringLiteral("120 × 80 pixels"));
        // 120:80 reduced by their gcd 40 is 3:2; 120 × 80 = 9,600 is below one million and so is
        // shown as a grouped count.
        QCOMPARE(seen->value("Aspect Ratio:"), QStringLiteral("3:2"));
        QCOMPARE(seen->value("Format:"), QStringLiteral("JPEG"));
        QCOMPARE(seen->value("Color Mode:"), QStringLiteral("True Color (24-bit)"));
        QCOMPARE(seen->value("DPI:"), QStringLiteral("300 × 300"));
        QCOMPARE(seen->value("Total Pixels:"), QStringLiteral("9,600"));
        QCOMPARE(seen->value("JPEG Quality:"), QStringLiteral("85"));
    }

    void optional_rows_follow_the_metadata_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extra_keys");
        QTest::addColumn<QString>("compression");
        QTest::addColumn<QString>("mode");
        // Only the LZW TIFF gets a Compression row, holding the codec name; the other files show
        // the "<absent>" marker.
        QTest::addRow("lzw tiff") << "scan.tif" << QStringList{"Compression:"} << "lzw" << "True Color (24-bit)";
        QTest::addRow("png") << "plain.png" << QStringList{} << "<absent>" << "True Color (24-bit)";
        QTest::addRow("grey with alpha") << "grey-alpha.png" << QStringList{} << "<absent>" << "LA";
        // EXIF that records nothing of the shot adds no shot rows, so this JPEG lists only the
        // quality row beyond the base.
        QTest::addRow("jpeg whose EXIF records nothing of the shot")
            << "plain-exif.jpg" << QStringList{"JPEG Quality:"} << "<absent>" << "True Color (24-bit)";
    }

    void optional_rows_follow_the_metadata() {
        QFETCH(QString, name);
        QFETCH(QStringList, extra_keys);
        QFETCH(QString, compression);
        QFETCH(QString, mode);
        Quorvane window;
        open_in(window, dir_.filePath(name));
        const auto seen = read_info_dialog();
        window.show_image_info();
        QVERIFY(seen->seen);
        QCOMPARE(seen->keys(), BASE_KEYS + extra_keys + DISPLAY_KEYS);
        QCOMPARE(seen->value("Compression:"), compression);
        QCOMPARE(seen->value("Color Mode:"), mode);
    }

    // A photo as libvips's JPEG saver writes it from the fields a camera
    // fills in, with a colour profile.
    void dialog_lists_how_a_photo_was_taken() {
        const QString path = dir_.filePath("camera.jpg");
        // The EXIF is written as libvips text fields with ifd0, ifd2 and ifd3 prefixes; the
        // rationals are given as "n/d" and GPS as three space-separated parts.
        fixtures::write_vips_with(path, 60, 40,
                                  {field("exif-ifd0-Make", "Canon"), field("exif-ifd0-Model", "Canon EOS 5D Mark IV"),
                                   field("exif-ifd2-LensModel", "EF50mm f/1.8 STM"),
                                   field("exif-ifd2-DateTimeOriginal", "2024:05:03 14:22:10"),
                                   field("exif-ifd2-OffsetTimeOriginal", "+02:00"),
                                   field("exif-ifd2-ExposureTime", "1/250"), field("exif-ifd2-FNumber", "56/10"),
                                   field("exif-ifd2-ISOSpeedRatings", "400"), field("exif-ifd2-FocalLength", "50/1"),
                                   field("exif-ifd2-FocalLengthIn35mmFilm", "75"),
                                   field("exif-ifd3-GPSLatitudeRef", "N"),
                                   field("exif-ifd3-GPSLatitude", "48/1 51/1 3024/100"),
                                   field("exif-ifd3-GPSLongitudeRef", "E"),
                                   field("exif-ifd3-GPSLongitude", "2/1 17/1 4020/100")},
                                  icc::version2_profile("sRGB IEC61966-2.1"));
        Quorvane window;
        open_in(window, path);
        const auto seen = read_info_dialog();
        window.show_image_info();
        QVERIFY(seen->seen);
        // With shot data, all nine SHOT_KEYS appear between the quality row and the display row.
        QCOMPARE(seen->keys(), BASE_KEYS + QStringList{"JPEG Quality:"} + SHOT_KEYS + DISPLAY_KEYS);
        QVERIFY(seen->values_selectable);
        QCOMPARE(seen->value("Camera:"), QStringLiteral("Canon EOS 5D Mark IV"));
        QCOMPARE(seen->value("Lens:"), QStringLiteral("EF50mm f/1.8 STM"));
        QCOMPARE(seen->value("Taken:"), QStringLiteral("2024-05-03 14:22:10 +02:00"));
        QCOMPARE(seen->value("Exposure:"), QStringLiteral("1/250 s"));
        QCOMPARE(seen->value("Aperture:"), QStringLiteral("f/5.6"));
        QCOMPARE(seen->value("ISO:"), QStringLiteral("400"));
        QCOMPARE(seen->value("Focal Length:"), QStringLiteral("50 mm (75 mm in 35 mm film)"));
        // The longitude reference here is "E", so the position differs from TOWER's west
        // longitude.
        QCOMPARE(seen->value("GPS:"), QStringLiteral("48.858400° N, 2.294500° E"));
        QCOMPARE(seen->value("Color Profile:"), QStringLiteral("sRGB IEC61966-2.1"));
    }

    void dialog_names_a_png_colour_profile_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("expected");
        QTest::addRow("version 2") << icc::version2_profile("sRGB IEC61966-2.1") << "sRGB IEC61966-2.1";
        QTest::addRow("version 4") << icc::version4_profile({{"enUS", "Display P3"}}) << "Display P3";
    }

    void dialog_names_a_png_colour_profile() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, expected);
        const QString path = dir_.filePath("profiled.png");
        // The same file is rewritten for each data row, and a new window opens it each time.
        fixtures::write_vips_with(path, 20, 10, {}, profile);
        Quorvane window;
        open_in(window, path);
        const auto seen = read_info_dialog();
        window.show_image_info();
        QCOMPARE(seen->keys(), BASE_KEYS + QStringList{"Color Profile:"} + DISPLAY_KEYS);
        QCOMPARE(seen->value("Color Profile:"), expected);
    }

    // Rotating, mirroring, cropping and resizing keep the picture of the
    // same shot, and with it what the camera recorded; so does saving it.
    void edits_keep_the_shot_rows_data() {
        QTest::addColumn<QString>("edit");
        QTest::addRow("rotate") << "rotate";
        QTest::addRow("mirror") << "mirror";
        QTest::addRow("crop") << "crop";
        QTest::addRow("resize") << "resize";
        QTest::addRow("save and reopen") << "save";
    }

    void edits_keep_the_shot_rows() {
        QFETCH(QString, edit);
        const QString path = dir_.filePath("shot.jpg");
        // Model, aperture 28/10 and the TOWER position; the check below confirms these three rows
        // survive decoding before any edit.
        const Entries entries = Entries{main_text(tag::MODEL, "Canon EOS R5"), exif_fraction(tag::F_NUMBER, 28, 10)} + TOWER;
        fixtures::write_bytes(path, exif::jpeg_with(exif::block(entries), 40, 30));
        const RasterImage opened = decode_image(path);
        const QStringList recorded = lines_of(shot_rows(opened.metadata()));
        QCOMPARE(recorded, (QStringList{"Camera: Canon EOS R5", "Aperture: f/2.8", "GPS: 48.858400° N, 2.294500° W"}));

        // For an unknown edit name, "edited" would stay equal to "opened" and the
        // shares_pixels_with check would fail.
        RasterImage edited = opened;
        if (edit == "rotate") edited = rotate_quarter_turns(opened, 90);
        if (edit == "mirror") edited = mirror(opened, true);
        if (edit == "crop") edited = crop_box(opened, 5, 5, 25, 20);
        if (edit == "resize") edited = resample_lanczos(opened, 80, 60);
        if (edit == "save") {
            const QString saved = dir_.filePath("shot-saved.jpg");
            // The image is rotated before saving, so the saved file carries new pixels; it is
            // decoded again to check the metadata written to disk.
            encode_image(rotate_quarter_turns(opened, 90), saved);
            edited = decode_image(saved);
        }
        // Every edit must produce its own pixels, so the matching rows below come from metadata
        // carried into a new image, not from the same image.
        QVERIFY(!edited.shares_pixels_with(opened));
        QCOMPARE(lines_of(shot_rows(edited.metadata())), recorded);
    }

    void quality_row_needs_a_jpeg_source() {
        // A "quality" entry on an image from another format is not a JPEG
        // quality; "Compression:" shows whatever the entry holds.
        Quorvane window;
        open_in(window, dir_.filePath("plain.png"));
        // Entries are inserted straight into the open image's metadata after opening, bypassing
        // decoding.
        window.document.current_image->metadata().insert("quality", 77);
        window.document.current_image->metadata().insert("compression", "deflate");
        const auto seen = read_info_dialog();
        window.show_image_info();
        // A "quality" entry on a PNG adds no "JPEG Quality:" row, while a "compression" entry adds
        // a row whatever format the image came from.
        QCOMPARE(seen->keys(), BASE_KEYS + QStringList{"Compression:"} + DISPLAY_KEYS);
        QCOMPARE(seen->value("Compression:"), QStringLiteral("deflate"));
    }

    void after_rotation_the_image_changes_and_the_file_size_is_the_disks() {
        const QString path = dir_.filePath("rotated.jpg");
        QVERIFY(QFile::copy(dir_.filePath("photo.jpg"), path));
        Quorvane window;
        open_in(window, path);
        // A 90° turn swaps 120 × 80 to 80 × 120, so the ratio becomes 2:3; format, mode, DPI and
        // quality are kept.
        window.rotate_image(90);
        // The file on disk changes behind the program's back: the row shows
        // its size now, not at opening.
        fixtures::write_bytes(path, QByteArray(1023, 'x'));
        const auto seen = read_info_dialog();
        window.show_image_info();
        QCOMPARE(seen->value("Dimensions:"), QStringLiteral("80 × 120 pixels"));
        QCOMPARE(seen->value("Aspect Ratio:"), QStringLiteral("2:3"));
        QCOMPARE(seen->value("Format:"), QStringLiteral("JPEG"));
        QCOMPARE(seen->value("Color Mode:"), QStringLiteral("True Color (24-bit)"));
        QCOMPARE(seen->value("DPI:"), QStringLiteral("300 × 300"));
        QCOMPARE(seen->value("JPEG Quality:"), QStringLiteral("85"));
        // The size is read from the disk when the dialog opens: 1023 bytes written after opening
        // is what the row shows.
        QCOMPARE(seen->value("File Size:"), QStringLiteral("1023 bytes"));
    }

    void saved_file_shows_its_own_quality_only_when_reopened() {
        const QString path = dir_.filePath("resaved.jpg");
        QVERIFY(QFile::copy(dir_.filePath("photo.jpg"), path));
        Quorvane window;
        open_in(window, path);
        // A resize makes new pixels, which Save encodes at quality 95 (an
        // unedited JPEG would be saved losslessly and keep its 85).
        modal::on_next_of<ResizeDialog>([](ResizeDialog* dialog) {
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // The dialog handler above clicks OK with the defaults, so the image gets new pixels.
        window.resize_image();
        window.save_image();
        auto seen = read_info_dialog();
        window.show_image_info();
        // After saving, the open image still shows the quality read when it was opened; only
        // decoding the file again reads the new value.
        QCOMPARE(seen->value("JPEG Quality:"), QStringLiteral("85"));
        open_in(window, path);
        seen = read_info_dialog();
        window.show_image_info();
        QCOMPARE(seen->value("JPEG Quality:"), QStringLiteral("95"));
    }

    void missing_file_still_lists_the_image() {
        const QString path = dir_.filePath("gone.png");
        QVERIFY(QFile::copy(dir_.filePath("plain.png"), path));
        Quorvane window;
        open_in(window, path);
        // The file is deleted after opening; the dialog still lists the image from memory.
        QVERIFY(QFile::remove(path));
        const auto seen = read_info_dialog();
        window.show_image_info();
        QVERIFY(seen->seen);
        QCOMPARE(seen->keys(), BASE_KEYS + DISPLAY_KEYS);
        // A missing file gives "File not found" as the size instead of removing the row, while the
        // other rows are filled from the image.
        QCOMPARE(seen->value("File Size:"), QStringLiteral("File not found"));
        QCOMPARE(seen->value("Filename:"), QStringLiteral("gone.png"));
        QCOMPARE(seen->value("Dimensions:"), QStringLiteral("30 × 20 pixels"));
    }

    void without_image_or_path_warns_data() {
        QTest::addColumn<bool>("with_image");
        QTest::addRow("no image") << false;
        QTest::addRow("image without path") << true;
    }

    void without_image_or_path_warns() {
        QFETCH(bool, with_image);
        Quorvane window;
        // An image decoded directly, without open_in, has no path, and it is expected to give the
        // same warning as no image at all.
        if (with_image) window.document.current_image = decode_image(dir_.filePath("plain.png"));
        // Set up before the command so the warning box is answered and recorded; record->seen
        // confirms that a box appeared.
        const auto record = modal::answer_message_box(QMessageBox::Ok);
        window.show_image_info();
        QVERIFY(record->seen);
        QCOMPARE(record->icon, QMessageBox::Warning);
        QCOMPARE(record->title, QStringLiteral("Warning"));
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
    }

    // A picture of more bands than colour and alpha opens as it is: the
    // summary and this dialog name it, its first three bands show as RGB,
    // and the crop dialog, which works on that bitmap, crops every band.
    void pictures_of_many_bands_are_shown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("options");
        QTest::newRow("TIFF") << "five.tif" << int(VIPS_FORMAT_UCHAR) << "";
        QTest::newRow("16-bit TIFF") << "five-16.tif" << int(VIPS_FORMAT_USHORT) << "";
        QTest::newRow("JPEG 2000") << "five.jp2" << int(VIPS_FORMAT_UCHAR) << "[lossless]";
    }

    void pictures_of_many_bands_are_shown() {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, options);
        ensure_vips_started();
        // 257 = 65535 / 255 scales the 8-bit values to the same levels on a 16-bit scale, so the
        // checks compare 77 × scale.
        const double scale = format == VIPS_FORMAT_USHORT ? 257 : 1;
        // A 6 × 4 image of five constant bands; bands 1–3 (10, 120, 230) are what the display is
        // expected to show as RGB.
        const vips::VImage bands = vips::VImage::black(6, 4, vips::VImage::option()->set("bands", 5))
                                       .new_from_image(std::vector<double>{10, 120, 230, 0, 77}) *
                                   scale;
        // The interpretation is set to match the sample format: RGB16 for ushort, sRGB otherwise.
        const VipsInterpretation interpretation =
            format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
        bands.cast(VipsBandFormat(format))
            .copy(vips::VImage::option()->set("interpretation", interpretation))
            .write_to_file(QFile::encodeName(dir_.filePath(name) + options).constData());
        Quorvane window;
        window.show();
        // Answers any message box that opening or cropping might show; the later QVERIFY2 checks
        // fail with that box's text if one appeared.
        const auto error = modal::answer_message_box(QMessageBox::Ok);
        open_in(window, dir_.filePath(name));
        QVERIFY2(!error->seen, qPrintable(error->text));
        QVERIFY(window.document.current_image);
        // Images with more than colour and alpha report their band count as the mode ("5-band"),
        // and the status bar and dialog use the same text.
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("5-band"));
        QVERIFY2(window.status_bar->currentMessage().startsWith(name + QStringLiteral(" | 6x4 | 5-band | ")),
                 qPrintable(window.status_bar->currentMessage()));
        QCOMPARE(window.document.current_pixmap.size(), QSize(6, 4));
        // Pixel (2, 1) shows the first three bands as RGB; bands four and five do not affect the
        // displayed colour.
        QCOMPARE(window.document.current_pixmap.toImage().pixelColor(2, 1), QColor(10, 120, 230));

        const auto seen = read_info_dialog();
        window.show_image_info();
        QVERIFY(seen->seen);
        QCOMPARE(seen->value("Color Mode:"), QStringLiteral("5-band"));
        QCOMPARE(seen->value("Dimensions:"), QStringLiteral("6 × 4 pixels"));

        modal::on_next_of<CropDialog>([](CropDialog* dialog) {
            // The crop rectangle is set on the widget directly, and OK applies it: 3 × 2 starting
            // at (1, 1).
            dialog->crop_widget->crop_rect = QRect(1, 1, 3, 2);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        window.crop_image();
        QVERIFY2(!error->seen, qPrintable(error->text));
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(3, 2));
        QCOMPARE(window.document.current_image->mode(), QStringLiteral("5-band"));
        const std::vector<double> samples = pixel_samples(*window.document.current_image);
        // 3 × 2 pixels × 5 bands = 30 samples; index 4 is the fifth band of the first pixel, so
        // the crop kept every band.
        QCOMPARE(samples.size(), size_t(3 * 2 * 5));
        QCOMPARE(samples[4], 77 * scale);
        QCOMPARE(window.document.current_pixmap.toImage().pixelColor(0, 0), QColor(10, 120, 230));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Cropped to 3x2"));
        window.document.has_unsaved_changes = false;
    }

    void menu_entry_and_toolbar_button_open_the_dialog() {
        Quorvane window;
        open_in(window, dir_.filePath("plain.png"));
        QAction* entry = nullptr;
        for (QAction* action : window.findChildren<QAction*>()) {
            // Menu text is compared through shown_text rather than raw; if several actions match,
            // the last one found is used.
            if (shown_text(action->text()) == QLatin1String("Image Information")) entry = action;
        }
        QVERIFY(entry);
        QCOMPARE(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        auto seen = read_info_dialog();
        entry->trigger();
        QVERIFY(seen->seen);

        QPushButton* button = nullptr;
        // Only QPushButtons inside the first QToolBar found are searched; the button is matched by
        // its full text, emoji included.
        for (QPushButton* candidate : window.findChild<QToolBar*>()->findChildren<QPushButton*>()) {
            if (candidate->text() == QStringLiteral("ℹ️ Info")) button = candidate;
        }
        QVERIFY(button);
        // A fresh handler is needed because the previous one was used up by the menu-triggered
        // dialog.
        seen = read_info_dialog();
        button->click();
        QVERIFY(seen->seen);
        QCOMPARE(seen->value("Filename:"), QStringLiteral("plain.png"));
    }

private:
    // A temporary directory holding the fixtures and every file the tests write; QTemporaryDir
    // removes it when the test object is destroyed.
    QTemporaryDir dir_;
};

// Runs InfoTest with a QApplication, which the dialog and window tests need.
QTEST_MAIN(InfoTest)
#include "test_info.moc"
