// Edit ▸ Convert Format...: the format table, the dialog, the pure parts of
// the command, the pixel preparation, and the command itself through the
// real window and dialogs, with every file read back through the decoder.

#include "app/Quorvane.h"
#include "document/Summary.h"
#include "editing/ConvertDialog.h"
#include "editing/ConvertPlan.h"
#include "editing/IcnsSizeCheck.h"
#include "editing/SupportedFormats.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageEncoder.h"
#include "imaging/ModeConversion.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/TmpfsMount.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// The eight format names in the order the table and the dialog's combo box must list them;
// formats_table and dialog_layout compare against this list, and several data functions loop over
// it to make one row per format.
const QStringList FORMAT_NAMES{"JPEG", "PNG", "GIF", "BMP", "TIFF", "ICO", "ICNS", "WEBP"};

// ---------------------------------------------------------------------------
// Pixels as 8-bit R, G, B, A, whatever the mode, for comparing images.

struct Rgba {
    // Channels on the 0 to 255 scale, kept as doubles so that 16-bit samples divided by 257 keep
    // their fractions and two images can be compared within a tolerance such as 1.0.
    double r, g, b, a;
};

// Reads the samples with pixel_samples and groups them by band count: one band for "L", two for
// "LA", three for "RGB" and four for "RGBA". Grey is copied into r, g and b, and a missing alpha
// is filled in as 255. Any other base mode, such as "P" or "CMYK", stops the run with qFatal
// before anything is compared.
std::vector<Rgba> rgba_pixels(const RasterImage& image) {
    const QString mode = image.mode();
    // "I;16" has no ";16" suffix after a colour mode, so it is matched by its whole name as well.
    const bool sixteen = mode.endsWith(QLatin1String(";16")) || mode == QLatin1String("I;16");
    // "I;16" is single-band grey and is read as "L"; every other mode keeps the part before its
    // first ';', so "RGBA;16" becomes "RGBA".
    const QString base = mode == QLatin1String("I;16") ? QStringLiteral("L") : mode.section(QLatin1Char(';'), 0, 0);
    // An unknown base gets 4 here, but the check just below stops the run before that count is
    // used.
    const int bands = base == QLatin1String("L") ? 1 : base == QLatin1String("LA") ? 2 : base == QLatin1String("RGB") ? 3 : 4;
    if (base != QLatin1String("L") && base != QLatin1String("LA") && base != QLatin1String("RGB") &&
        base != QLatin1String("RGBA")) {
        qFatal("no comparison for mode %s", qPrintable(mode));
    }
    // Full-scale 16-bit maps exactly onto full-scale 8-bit: 65535 / 257 = 255, and 257 becomes 1.
    const double scale = sixteen ? 1.0 / 257.0 : 1.0;
    const std::vector<double> samples = pixel_samples(image);
    std::vector<Rgba> pixels;
    // Steps one whole pixel at a time; the bound i + bands <= size skips any trailing partial
    // pixel instead of reading past the end.
    for (size_t i = 0; i + bands <= samples.size(); i += bands) {
        const double* s = samples.data() + i;
        // One or two bands are grey, optionally with alpha; three or four are colour, optionally
        // with alpha.
        if (bands <= 2) pixels.push_back({s[0] * scale, s[0] * scale, s[0] * scale, bands == 2 ? s[1] * scale : 255});
        else pixels.push_back({s[0] * scale, s[1] * scale, s[2] * scale, bands == 4 ? s[3] * scale : 255});
    }
    return pixels;
}

// Each pixel of `image` composited over white, opaque.
std::vector<Rgba> over_white(const RasterImage& image) {
    // Uses the usual "over" rule on a white ground: each channel becomes c·a + 255·(1 − a), with a
    // on 0..1. For example (0, 0, 255, 128) gives a ≈ 0.502, so red and green come out near 127
    // and blue at 255. Fully transparent pixels become exactly 255, and opaque pixels keep their
    // colour.
    std::vector<Rgba> pixels = rgba_pixels(image);
    for (Rgba& p : pixels) {
        const double a = p.a / 255.0;
        p = {p.r * a + 255 * (1 - a), p.g * a + 255 * (1 - a), p.b * a + 255 * (1 - a), 255};
    }
    return pixels;
}

// The largest difference of any channel between the two.
double largest_difference(const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
    // A different pixel count, such as a different size, returns a value far above any tolerance
    // used here. The comparison then fails instead of indexing past the end of the shorter list.
    if (a.size() != b.size()) return 1e9;
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The maximum runs over all four channels of every pixel, alpha included; an image without
        // alpha takes part with alpha 255.
        largest = std::max({largest, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b),
                            std::abs(a[i].a - b[i].a)});
    }
    return largest;
}

// Confirms that a fixture really has pixels with zero alpha before a test claims those pixels
// turned white.
bool any_fully_transparent(const RasterImage& image) {
    for (const Rgba& p : rgba_pixels(image)) {
        if (p.a == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Fixture files.

QImage with_dpi(QImage image, double dpi) {
    // Qt stores resolution as dots per metre, and an inch is 0.0254 m. So 300 dpi becomes
    // lround(11811.02) = 11811, and 72 dpi becomes 2835. The rounding leaves the stored dpi
    // slightly off, which is why read-backs are compared after nearbyint.
    const int per_metre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(per_metre);
    image.setDotsPerMeterY(per_metre);
    return image;
}

// A PNG of `width` × `height` in `mode` ("RGB", "RGBA", "L", "LA", "I;16",
// "RGBA;16") at `dpi`.
QString write_png(const QString& path, const QString& mode, int width, int height, double dpi = 72) {
    // Both modes with alpha are drawn by libvips rather than by Qt.
    if (mode == QLatin1String("RGBA") || mode == QLatin1String("LA")) {
        // libvips's pattern runs alpha through 0 to 255, fully transparent
        // pixels included.
        fixtures::write_vips(path, width, height, mode == QLatin1String("RGBA") ? 4 : 2, QString(), dpi);
        // Returns the path so that a call can sit directly inside open_in or decode_image.
        return path;
    }
    // Each accepted mode maps to the QImage format whose PNG output has that mode; "RGB" is the
    // default, and an unknown mode stops the run.
    QImage::Format format = QImage::Format_RGB888;
    if (mode == QLatin1String("L")) format = QImage::Format_Grayscale8;
    else if (mode == QLatin1String("I;16")) format = QImage::Format_Grayscale16;
    else if (mode == QLatin1String("RGBA;16")) format = QImage::Format_RGBA64;
    else if (mode != QLatin1String("RGB")) qFatal("no fixture for mode %s", qPrintable(mode));
    // The pattern is drawn in ARGB32 and then converted, so every mode starts from the same
    // picture; converting to a format without alpha drops the alpha.
    QImage image = fixtures::pattern(width, height, QImage::Format_ARGB32).convertToFormat(format);
    // The requested dpi is set on the QImage before writing, so it travels in the PNG.
    fixtures::write_qimage(path, with_dpi(image, dpi), "png");
    return path;
}

// The PNG pictures stored in an ICNS file: after the 8-byte file header,
// each entry is a 4-byte type, a 4-byte big-endian length (header
// included) and its data.
QList<QByteArray> icns_png_entries(const QByteArray& file) {
    // Returns an empty list when no entry holds a PNG or when the file is shorter than one header.
    QList<QByteArray> pngs;
    // Skips the 8-byte file header.
    qsizetype at = 8;
    // A full 8-byte entry header must be present before its length is read.
    while (at + 8 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at + 4);
        // A length below 8 cannot hold its own header, and a length running past the end would
        // read outside the file. Either case ends the walk and keeps what was found so far.
        if (length < 8 || at + qsizetype(length) > file.size()) break;
        const QByteArray data = file.mid(at + 8, length - 8);
        // Only entries whose data starts with the PNG signature are kept; entries of other kinds
        // are passed over.
        if (data.startsWith("\x89PNG")) pngs.append(data);
        // The stored length counts the 8-byte header too, so adding it lands exactly on the next
        // entry.
        at += length;
    }
    return pngs;
}

QStringList folder_entries(const QString& folder) {
    // Hidden files and folders are listed too, so a leftover temporary file from a failed write
    // would show up in the comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// ---------------------------------------------------------------------------
// Answers for the dialogs the command runs, queued before it runs (it
// blocks in exec()); cleanup() drops whatever a test did not use.

struct ConvertSeen {
    // Whether the conversion dialog appeared at all, and which format it had selected when it
    // opened, before the answer changed it.
    bool seen = false;
    QString preselected;
};

// Answers the next conversion dialog: picks `format` and `quality`, then
// clicks OK, or Cancel when `format` is empty.
std::shared_ptr<ConvertSeen> answer_convert_dialog(const QString& format, int quality = 95) {
    // Held through a shared pointer because the handler runs later, inside the command's exec(),
    // after this function has returned; the test keeps the other copy to read the results.
    auto seen = std::make_shared<ConvertSeen>();
    // Queued before the command runs; it answers only the next ConvertDialog that is shown.
    modal::on_next_of<ConvertDialog>([seen, format, quality](ConvertDialog* dialog) {
        seen->seen = true;
        // Read before setCurrentText below, so it records the preselection and not the answer.
        seen->preselected = dialog->get_format();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (format.isEmpty()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        // The format is set before the quality because picking a format decides whether the
        // quality group is shown.
        dialog->format_combo->setCurrentText(format);
        dialog->quality_spin->setValue(quality);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    return seen;
}

// What the save dialog offered: its title, its first selected file (the suggested path) and its
// name filters joined with ";;", the way conversion_filter writes them.
struct FileDialogSeen {
    bool seen = false;
    QString caption;
    QString suggested;
    QString filter;
};

// Answers the next file dialog with `path` (cancels it when empty) after
// noting what it offered.
std::shared_ptr<FileDialogSeen> answer_save_dialog(const QString& path) {
    auto seen = std::make_shared<FileDialogSeen>();
    modal::on_next_of<QFileDialog>([seen, path](QFileDialog* dialog) {
        seen->seen = true;
        seen->caption = dialog->windowTitle();
        // value(0) yields an empty string when nothing is selected, instead of failing.
        seen->suggested = dialog->selectedFiles().value(0);
        seen->filter = dialog->nameFilters().join(QStringLiteral(";;"));
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Replacing a file that is there is what the user means here; Qt's
        // own question about it would stop the test.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        // The answer replaces the suggested file before the dialog is accepted.
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    return seen;
}

// Adds the default button to the usual message record, so the ICNS test can check that No is the
// default for the size question.
struct BoxSeen : modal::MessageRecord {
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Answers the next message box with `button`, noting its default button too.
std::shared_ptr<BoxSeen> answer_box(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<BoxSeen>();
    modal::on_next_of<QMessageBox>([seen, button](QMessageBox* box) {
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // defaultButton() gives the button widget; standardButton() maps it back to the enum,
        // giving NoButton when there is none.
        seen->default_button = box->standardButton(box->defaultButton());
        // When the box has no such button, done() still ends exec() with that value, so the
        // command receives the answer and the test does not hang.
        if (QAbstractButton* target = box->button(button)) target->click();
        else box->done(button);
    });
    return seen;
}

// What a conversion must leave alone when it writes nothing.
struct DocumentState {
    // A copy of the raster. The macro below checks that the live image still shares pixels with
    // it, which holds only if the command neither replaced nor rewrote the document's image.
    RasterImage image;
    std::optional<QString> path;
    QString folder;
    QString title;
    QString status;
    // The display pixmap's cache key. A rebuilt pixmap gets a new key, so an equal key shows the
    // display was not redrawn from new pixels.
    qint64 pixmap_key;
    bool unsaved;
    qsizetype undo_size;

    // Must be taken after the image is opened and any flags are set, and before convert_format
    // runs.
    explicit DocumentState(const Quorvane& window)
        : image(*window.document.current_image), path(window.document.current_file_path), folder(window.last_directory),
          title(window.windowTitle()), status(window.status_bar->currentMessage()),
          pixmap_key(window.document.current_pixmap.cacheKey()), unsaved(window.document.has_unsaved_changes),
          undo_size(window.document.undo_stack.size()) {}
};

// A macro and not a function because QVERIFY and QCOMPARE return from the enclosing test slot when
// they fail. The do { } while (false) wrapper makes it one statement, so it also works after an
// if. Every field of DocumentState is checked against the live window.
#define QVERIFY_UNCHANGED(window, before)                                                   \
    do {                                                                                    \
        QVERIFY((window).document.current_image->shares_pixels_with((before).image));               \
        QCOMPARE((window).document.current_image->mode(), (before).image.mode());                   \
        QCOMPARE((window).document.current_image->format(), (before).image.format());               \
        QCOMPARE((window).document.current_file_path, (before).path);                               \
        QCOMPARE((window).last_directory, (before).folder);                                \
        QCOMPARE((window).windowTitle(), (before).title);                                  \
        QCOMPARE((window).status_bar->currentMessage(), (before).status);                  \
        QCOMPARE((window).document.current_pixmap.cacheKey(), (before).pixmap_key);                 \
        QCOMPARE((window).document.has_unsaved_changes, (before).unsaved);                          \
        QCOMPARE((window).document.undo_stack.size(), (before).undo_size);                          \
    } while (false)

}  // namespace

// QtTest runs the private slots in order, calling init before and cleanup after each one. Each
// *_data slot supplies the rows for the slot of the same name, and init, cleanup and the test run
// again for every row. Each test builds its own window, its own files in a fresh folder, and its
// own queued dialog answers.
class TestConvert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Drops answers a test queued but the command never reached, such as the save-dialog answer
    // when the conversion dialog was cancelled, so that they cannot answer a dialog in a later
    // test.
    void cleanup() { modal::cancel_pending(); }

    // The table and the pure parts of the command.
    void formats_table();
    void preselection_data();
    void preselection();
    void suggested_path_data();
    void suggested_path();
    void filter_data();
    void filter();
    void preparation_rules_data();
    void preparation_rules();
    void options_data();
    void options();
    void icns_sizes_data();
    void icns_sizes();
    void icns_texts();

    // The dialog.
    void dialog_layout();
    void quality_visibility_data();
    void quality_visibility();

    // Pixel preparation.
    void flatten_over_white_data();
    void flatten_over_white();
    void convert_to_rgba_data();
    void convert_to_rgba();

    // The command through the window.
    void without_image_warns();
    void menu_and_toolbar_run_the_command();
    void dialog_fits_its_contents_data();
    void dialog_fits_its_contents();
    void cancelling_changes_nothing_data();
    void cancelling_changes_nothing();
    void dialogs_offer_data();
    void dialogs_offer();
    void rgba_to_jpeg_is_written_over_white();
    void rgb_png_to_jpeg_keeps_the_image();
    void transparency_becomes_white_in_bmp_data();
    void transparency_becomes_white_in_bmp();
    void icns_data();
    void icns();
    void every_format_opens_again_data();
    void every_format_opens_again();
    void failures_leave_everything_data();
    void failures_leave_everything();

private:
    // Replaced in init, so each test and each data row starts with an empty folder.
    std::unique_ptr<QTemporaryDir> dir_;
    // Valid only once init has created the folder.
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void TestConvert::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // A folder that could not be created fails the test before any fixture is written.
    QVERIFY(dir_->isValid());
}

// ---------------------------------------------------------------------------

void TestConvert::formats_table() {
    QStringList names;
    for (const SupportedFormat& format : SUPPORTED_FORMATS) names.append(format.name);
    QCOMPARE(names, FORMAT_NAMES);
    // The first extension listed is the one used for suggested paths and target names, as in
    // every_format_opens_again.
    QCOMPARE(format_extensions("JPEG"), (QStringList{".jpg", ".jpeg"}));
    QCOMPARE(format_extensions("TIFF"), (QStringList{".tiff", ".tif"}));
    QCOMPARE(format_extensions("ICNS"), QStringList{".icns"});
    QCOMPARE(format_extensions("WEBP"), QStringList{".webp"});
    // A name outside the table still gets an extension: ".png".
    QCOMPARE(format_extensions("HEIF"), QStringList{".png"});
}

void TestConvert::preselection_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selected");
    QTest::newRow("GIF") << "GIF" << "GIF";
    // Matching ignores case, so "webp" selects the table's "WEBP".
    QTest::newRow("lower-case webp") << "webp" << "WEBP";
    QTest::newRow("default PNG") << "PNG" << "PNG";
    QTest::newRow("ICNS") << "ICNS" << "ICNS";
    // An unknown or empty current format selects JPEG, the first entry of the table.
    QTest::newRow("outside the table") << "HEIF" << "JPEG";
    QTest::newRow("empty") << "" << "JPEG";
}

void TestConvert::preselection() {
    QFETCH(QString, current);
    QFETCH(QString, selected);
    QCOMPARE(preselected_format(current), selected);
    // The dialog's constructor must preselect exactly what preselected_format returns, so both are
    // checked against the same row.
    const ConvertDialog dialog(current);
    QCOMPARE(dialog.get_format(), selected);
}

void TestConvert::suggested_path_data() {
    QTest::addColumn<QString>("current");  // empty: no file
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("suggested");
    // Only the part after the last dot of the file name is replaced, and its case does not carry
    // over ("PHOTO.PNG" becomes "PHOTO.webp").
    QTest::newRow("extension replaced") << "/p/photo.png" << ".jpg" << "/p/photo.jpg";
    QTest::newRow("upper-case extension") << "/p/PHOTO.PNG" << ".webp" << "/p/PHOTO.webp";
    QTest::newRow("only the last extension") << "/p/archive.tar.gz" << ".tiff" << "/p/archive.tar.tiff";
    QTest::newRow("no extension") << "/p/photo" << ".ico" << "/p/photo.ico";
    // A dot in the folder name or a leading dot in the file name is not an extension, so the new
    // one is appended.
    QTest::newRow("dot in the folder only") << "/p.d/photo" << ".bmp" << "/p.d/photo.bmp";
    QTest::newRow("leading dot is the name") << "/p/.hidden" << ".gif" << "/p/.hidden.gif";
    // With no file, the suggestion is "converted" plus the extension, placed in the folder given
    // as the second argument.
    QTest::newRow("no file") << "" << ".icns" << "/home/user/converted.icns";
}

void TestConvert::suggested_path() {
    QFETCH(QString, current);
    QFETCH(QString, extension);
    QFETCH(QString, suggested);
    // An empty column value stands for a document with no file path.
    const std::optional<QString> file = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
    QCOMPARE(suggested_conversion_path(file, "/home/user", extension), suggested);
}

void TestConvert::filter_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("filter");
    // The filter is the name, then each extension as "*.ext" separated by spaces, then an "All
    // Files" entry.
    QTest::newRow("JPEG") << "JPEG" << "JPEG (*.jpg *.jpeg);;All Files (*.*)";
    QTest::newRow("TIFF") << "TIFF" << "TIFF (*.tiff *.tif);;All Files (*.*)";
    QTest::newRow("ICNS") << "ICNS" << "ICNS (*.icns);;All Files (*.*)";
    // A name outside the table keeps its own name but gets the ".png" fallback pattern.
    QTest::newRow("outside the table") << "HEIF" << "HEIF (*.png);;All Files (*.*)";
}

void TestConvert::filter() {
    QFETCH(QString, target);
    QFETCH(QString, filter);
    QCOMPARE(conversion_filter(target, format_extensions(target)), filter);
}

void TestConvert::preparation_rules_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("white");
    QTest::addColumn<bool>("rgba");
    // A white background is needed only when JPEG or BMP receives a mode with alpha or a palette
    // ("P"). Conversion to RGBA happens only for ICNS with a mode other than RGB or RGBA; ICO
    // takes "L" as it is.
    QTest::newRow("RGBA to JPEG") << "JPEG" << "RGBA" << true << false;
    QTest::newRow("LA to JPEG") << "JPEG" << "LA" << true << false;
    QTest::newRow("P to BMP") << "BMP" << "P" << true << false;
    QTest::newRow("RGBA to BMP") << "BMP" << "RGBA" << true << false;
    QTest::newRow("RGB to JPEG") << "JPEG" << "RGB" << false << false;
    QTest::newRow("L to BMP") << "BMP" << "L" << false << false;
    QTest::newRow("RGBA to PNG") << "PNG" << "RGBA" << false << false;
    QTest::newRow("RGBA to WEBP") << "WEBP" << "RGBA" << false << false;
    QTest::newRow("RGB to ICNS") << "ICNS" << "RGB" << false << false;
    QTest::newRow("RGBA to ICNS") << "ICNS" << "RGBA" << false << false;
    QTest::newRow("L to ICNS") << "ICNS" << "L" << false << true;
    QTest::newRow("LA to ICNS") << "ICNS" << "LA" << false << true;
    QTest::newRow("CMYK to ICNS") << "ICNS" << "CMYK" << false << true;
    QTest::newRow("L to ICO") << "ICO" << "L" << false << false;
}

void TestConvert::preparation_rules() {
    QFETCH(QString, target);
    QFETCH(QString, mode);
    QFETCH(bool, white);
    QFETCH(bool, rgba);
    // Both rules are asked on every row, so each row also shows that the other rule does not fire.
    QCOMPARE(needs_white_background(target, mode), white);
    QCOMPARE(needs_rgba_for_icns(target, mode), rgba);
}

void TestConvert::options_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("has_dpi");
    QTest::addColumn<bool>("expect_dpi");
    QTest::addColumn<int>("expect_quality");  // 0: none
    // Two rows per format, with and without a resolution. Resolution is kept for every format
    // except ICNS, and a quality (the 70 passed by options()) only for JPEG and WEBP.
    for (const QString& name : FORMAT_NAMES) {
        const int quality = name == "JPEG" || name == "WEBP" ? 70 : 0;
        QTest::addRow("%s with resolution", qPrintable(name)) << name << true << (name != "ICNS") << quality;
        QTest::addRow("%s without", qPrintable(name)) << name << false << false << quality;
    }
}

void TestConvert::options() {
    QFETCH(QString, target);
    QFETCH(bool, has_dpi);
    QFETCH(bool, expect_dpi);
    QFETCH(int, expect_quality);
    RasterImage image = raster_from_qimage(fixtures::pattern(4, 4));
    // The uneven 300 × 150 shows that the two axes are carried separately.
    if (has_dpi) image.set_dpi(Resolution{300, 150});
    // 70 differs from the dialog's default of 95, so a passed-through value cannot be confused
    // with the default.
    const EncodeOptions options = conversion_options(image, target, 70);
    QCOMPARE(options.dpi.has_value(), expect_dpi);
    if (expect_dpi) QVERIFY(*options.dpi == (Resolution{300, 150}));
    // value_or(0) matches the data column, where 0 means that no quality is set.
    QCOMPARE(options.quality.value_or(0), expect_quality);
}

void TestConvert::icns_sizes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("standard");
    // The seven standard sides; only squares of exactly these sides count.
    for (int side : {16, 32, 48, 128, 256, 512, 1024}) QTest::addRow("%d square", side) << side << side << true;
    // 64 × 64 is square but not in the list, 2048 is past the largest, and 256 × 128 has standard
    // sides but is not square.
    QTest::newRow("64 square") << 64 << 64 << false;
    QTest::newRow("100 square") << 100 << 100 << false;
    QTest::newRow("2048 square") << 2048 << 2048 << false;
    QTest::newRow("256 x 128") << 256 << 128 << false;
    QTest::newRow("128 x 256") << 128 << 256 << false;
}

void TestConvert::icns_sizes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, standard);
    QCOMPARE(is_standard_icns_size(width, height), standard);
}

void TestConvert::icns_texts() {
    // The whole texts are compared character by character. The application name is passed in and
    // appears inside them, and the size is written as width x height with no spaces.
    QCOMPARE(icns_size_warning_text(100, 60, "Quorvane"),
             QStringLiteral("Current image size is 100x60.\n\n"
                            "ICNS files work best with square images at these sizes:\n"
                            "16x16, 32x32, 48x48, 128x128, 256x256, 512x512, 1024x1024\n\n"
                            "Quorvane's ICNS encoder may have issues with other sizes.\n\n"
                            "Continue anyway?"));
    // A "%" in the error must come through as it is.
    QCOMPARE(icns_save_error_text("disk 100% full", "Quorvane"),
             QStringLiteral("Failed to save ICNS file: disk 100% full\n\n"
                            "Quorvane's ICNS encoder has limitations. Try:\n"
                            "1. Resize image to a standard ICNS size (256x256, 512x512, or 1024x1024)\n"
                            "2. Ensure image is square (width = height)\n"
                            "3. Save as PNG and use a dedicated ICNS converter\n\n"
                            "Alternative: On macOS, use 'iconutil' or 'sips' command-line tools\n"
                            "On Windows, use a dedicated icon converter tool"));
}

// ---------------------------------------------------------------------------

void TestConvert::dialog_layout() {
    // A dialog built with no current format opens on PNG at quality 95.
    const ConvertDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Convert Image Format"));
    QCOMPARE(dialog.minimumWidth(), 400);
    QStringList items;
    for (int i = 0; i < dialog.format_combo->count(); ++i) items.append(dialog.format_combo->itemText(i));
    QCOMPARE(items, FORMAT_NAMES);
    QCOMPARE(dialog.get_format(), QStringLiteral("PNG"));
    QCOMPARE(dialog.format_combo->minimumWidth(), 200);
    QCOMPARE(dialog.quality_group->title(), QStringLiteral("Quality Settings"));
    QCOMPARE(dialog.quality_spin->minimum(), 1);
    QCOMPARE(dialog.quality_spin->maximum(), 100);
    QCOMPARE(dialog.get_quality(), 95);
    // The spin box sits inside the group, so hiding the group also hides the spin box.
    QVERIFY(dialog.quality_group->isAncestorOf(dialog.quality_spin));
}

void TestConvert::quality_visibility_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("shown");
    // The quality settings are shown only for JPEG and WEBP.
    for (const QString& name : FORMAT_NAMES) QTest::newRow(qPrintable(name)) << name << (name == "JPEG" || name == "WEBP");
}

void TestConvert::quality_visibility() {
    QFETCH(QString, format);
    QFETCH(bool, shown);
    // Opened on the format, and switched to it from one with the other
    // visibility.
    ConvertDialog opened(format);
    // isVisible() is true only for widgets whose window is shown, so each dialog is shown before
    // it is checked.
    opened.show();
    QCOMPARE(opened.quality_group->isVisible(), shown);

    // Starts on a format with the opposite visibility (PNG hides the group, JPEG shows it), so the
    // switch must change it.
    ConvertDialog switched(shown ? QStringLiteral("PNG") : QStringLiteral("JPEG"));
    switched.show();
    QCOMPARE(switched.quality_group->isVisible(), !shown);
    // The new visibility must hold right after the combo changes, without processing any events.
    switched.format_combo->setCurrentText(format);
    QCOMPARE(switched.quality_group->isVisible(), shown);
    QCOMPARE(switched.get_format(), format);
}

// ---------------------------------------------------------------------------

void TestConvert::flatten_over_white_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("RGBA") << "RGBA";
    QTest::newRow("LA") << "LA";
    // A 16-bit source with alpha must be flattened to 8-bit RGB as well.
    QTest::newRow("RGBA;16") << "RGBA;16";
    // RGB has no alpha, and over_white leaves it as it is, so the flattened pixels must match the
    // source.
    QTest::newRow("RGB, nothing to flatten") << "RGB";
}

void TestConvert::flatten_over_white() {
    QFETCH(QString, mode);
    // Odd sizes catch row-stride mistakes, and 300 dpi gives the source metadata that the result
    // must not keep.
    const RasterImage source = decode_image(write_png(path("source.png"), mode, 37, 23, 300));
    QCOMPARE(source.mode(), mode);
    // The samples are kept to show afterwards that the source was not changed.
    const std::vector<double> samples = pixel_samples(source);

    // The :: selects the free function and not the test slot of the same name.
    const RasterImage flat = ::flatten_over_white(source);

    QCOMPARE(flat.mode(), QStringLiteral("RGB"));
    QCOMPARE(flat.width(), 37);
    QCOMPARE(flat.height(), 23);
    // The result is a new image with no source format and no metadata, so the 300 dpi does not
    // carry over.
    QVERIFY(!flat.format().has_value());
    QVERIFY(flat.metadata().isEmpty());
    // A tolerance of one step allows for rounding in the compositing.
    QVERIFY2(largest_difference(rgba_pixels(flat), over_white(source)) <= 1.0, qPrintable(mode));
    // The source is left as it was.
    QCOMPARE(source.mode(), mode);
    QVERIFY(pixel_samples(source) == samples);
}

void TestConvert::convert_to_rgba_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("L") << "L";
    QTest::newRow("LA") << "LA";
    QTest::newRow("RGB") << "RGB";
    QTest::newRow("I;16") << "I;16";
    QTest::newRow("RGBA;16") << "RGBA;16";
}

void TestConvert::convert_to_rgba() {
    QFETCH(QString, mode);
    const RasterImage source = decode_image(write_png(path("source.png"), mode, 37, 23, 300));
    QCOMPARE(source.mode(), mode);

    // The :: selects the free function and not the test slot of the same name.
    const RasterImage rgba = ::convert_to_rgba(source);

    QCOMPARE(rgba.mode(), QStringLiteral("RGBA"));
    QCOMPARE(rgba.width(), 37);
    QCOMPARE(rgba.height(), 23);
    // Unlike flattening, this conversion keeps the source format and metadata.
    QCOMPARE(rgba.format(), source.format());
    QCOMPARE(rgba.metadata(), source.metadata());
    // Colour and alpha carried over, opaque where there was no alpha;
    // libvips scales 16-bit colour down by a shift, so within one step.
    QVERIFY2(largest_difference(rgba_pixels(rgba), rgba_pixels(source)) <= 1.0, qPrintable(mode));
}

// ---------------------------------------------------------------------------

void TestConvert::without_image_warns() {
    // A new window has no image, so the command must warn and return before the conversion dialog.
    // The queued dialog answer would record it if the dialog opened anyway.
    Quorvane window;
    const auto dialog = answer_convert_dialog(QString());
    const auto box = modal::answer_message_box(QMessageBox::Ok);
    window.convert_format();
    QVERIFY(box->seen);
    QVERIFY(!dialog->seen);
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->title, QStringLiteral("Warning"));
    QCOMPARE(box->text, QStringLiteral("No image loaded"));
}

void TestConvert::menu_and_toolbar_run_the_command() {
    Quorvane window;
    // 20 × 10 RGB needs no preparation; only the opening of the dialog matters here.
    open_in(window, write_png(path("photo.png"), "RGB", 20, 10));
    QVERIFY(window.document.current_image);

    QAction* menu_entry = nullptr;
    // The menu entry is found by the text it shows, compared through shown_text; when several
    // actions match, the last one found is used.
    for (QAction* action : window.findChildren<QAction*>()) {
        if (shown_text(action->text()) == QLatin1String("Convert Format...")) menu_entry = action;
    }
    QPushButton* button = nullptr;
    for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("🔄 Convert")) button = candidate;
    }
    QVERIFY(menu_entry);
    QVERIFY(button);

    // Each answer cancels the dialog, so each trigger ends right after the dialog has been seen.
    const auto from_menu = answer_convert_dialog(QString());
    menu_entry->trigger();
    QVERIFY(from_menu->seen);
    const auto from_toolbar = answer_convert_dialog(QString());
    button->click();
    QVERIFY(from_toolbar->seen);
}

// The dialog is as tall as what it holds, with or without the quality
// settings and after they come and go: nothing but its margin below the
// buttons.
void TestConvert::dialog_fits_its_contents_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("chosen");  // picked in the dialog; empty: as it opens
    QTest::newRow("PNG, no quality") << "photo.png" << "";
    QTest::newRow("JPEG, with quality") << "photo.jpg" << "";
    QTest::newRow("JPEG, then PNG") << "photo.jpg" << "PNG";
    QTest::newRow("PNG, then JPEG") << "photo.png" << "JPEG";
}

void TestConvert::dialog_fits_its_contents() {
    QFETCH(QString, file);
    QFETCH(QString, chosen);
    // The file's format decides what the dialog preselects, and so whether the quality group is
    // shown when it opens.
    fixtures::write_vips(path(file), 20, 10, 3);
    Quorvane window;
    window.show();
    open_in(window, path(file));
    // Both start at -1, so if the handler never runs, margin stays negative and the check below
    // fails.
    auto gap = std::make_shared<int>(-1);
    auto margin = std::make_shared<int>(-1);
    modal::on_next_of<ConvertDialog>([gap, margin, chosen](ConvertDialog* dialog) {
        if (!chosen.isEmpty()) {
            dialog->format_combo->setCurrentText(chosen);
            // Lets the layout react to the quality group appearing or disappearing before any size
            // is read.
            QCoreApplication::processEvents();
        }
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        *gap = dialog->height() - (buttons->geometry().bottom() + 1);
        *margin = dialog->layout()->contentsMargins().bottom();
        // Rejecting ends the command before any file dialog.
        dialog->reject();
    });
    window.convert_format();
    QVERIFY(*margin >= 0);
    QCOMPARE(*gap, *margin);
}

void TestConvert::cancelling_changes_nothing_data() {
    QTest::addColumn<bool>("at_file_dialog");
    QTest::newRow("conversion dialog cancelled") << false;
    QTest::newRow("file dialog cancelled") << true;
}

void TestConvert::cancelling_changes_nothing() {
    QFETCH(bool, at_file_dialog);
    Quorvane window;
    open_in(window, write_png(path("alpha.png"), "RGBA", 20, 10));
    // Set to true so that the check proves the flag was kept, not merely left false.
    window.document.has_unsaved_changes = true;
    const DocumentState before(window);
    // In the file-dialog case JPEG is chosen so the command reaches the save dialog, which is then
    // cancelled.
    const auto dialog = answer_convert_dialog(at_file_dialog ? QStringLiteral("JPEG") : QString());
    const auto files = answer_save_dialog(QString());
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    window.convert_format();

    QVERIFY(dialog->seen);
    QCOMPARE(files->seen, at_file_dialog);
    // Cancelling at either step must not show any message box.
    QVERIFY(!box->seen);
    QVERIFY_UNCHANGED(window, before);
    // Nothing is written beside the source file.
    QCOMPARE(folder_entries(dir_->path()), QStringList{"alpha.png"});
}

void TestConvert::dialogs_offer_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("preselected");
    QTest::addColumn<QString>("suggested");  // in the test folder
    QTest::addColumn<QString>("filter");
    // An opened GIF is preselected and suggested under its own name with ".gif".
    QTest::newRow("opened GIF") << "gif" << "GIF" << "anim.gif" << "GIF (*.gif);;All Files (*.*)";
    // An image with no source format and no file opens the dialog on PNG and suggests
    // converted.png in last_directory.
    QTest::newRow("no source format, no file") << "none" << "PNG" << "converted.png"
                                                << "PNG (*.png);;All Files (*.*)";
    // A format outside the table preselects JPEG, and the suggestion replaces the opened file's
    // ".png" with ".jpg".
    QTest::newRow("format outside the table") << "heif" << "JPEG" << "photo.jpg"
                                               << "JPEG (*.jpg *.jpeg);;All Files (*.*)";
}

void TestConvert::dialogs_offer() {
    QFETCH(QString, setup);
    QFETCH(QString, preselected);
    QFETCH(QString, suggested);
    QFETCH(QString, filter);
    Quorvane window;
    if (setup == QLatin1String("gif")) {
        fixtures::write_vips(path("anim.gif"), 20, 10, 3);
        open_in(window, path("anim.gif"));
        QCOMPARE(window.document.current_image->format(), std::optional<QString>("GIF"));
    } else if (setup == QLatin1String("none")) {
        // The image is set directly, so there is no file path; last_directory points at the test
        // folder so that the suggestion lands there.
        window.document.current_image = raster_from_qimage(fixtures::pattern(20, 10));
        window.last_directory = dir_->path();
    } else {
        open_in(window, write_png(path("photo.png"), "RGB", 20, 10));
        // Set after opening, so the format is outside the table while the path stays photo.png.
        window.document.current_image->set_format(QStringLiteral("HEIF"));
    }
    QVERIFY(window.document.current_image);
    // OK on whatever the dialog starts with.
    const auto dialog = std::make_shared<ConvertSeen>();
    modal::on_next_of<ConvertDialog>([dialog](ConvertDialog* convert) {
        dialog->seen = true;
        dialog->preselected = convert->get_format();
        // Accepting leaves the preselected format as the choice.
        convert->accept();
    });
    // A cancelled save dialog ends the command once its offer has been recorded.
    const auto files = answer_save_dialog(QString());

    window.convert_format();

    QVERIFY(dialog->seen);
    QCOMPARE(dialog->preselected, preselected);
    QVERIFY(files->seen);
    // The save dialog's title is "Save as " followed by the chosen format.
    QCOMPARE(files->caption, QStringLiteral("Save as ") + preselected);
    QCOMPARE(files->suggested, path(suggested));
    QCOMPARE(files->filter, filter);
}

void TestConvert::rgba_to_jpeg_is_written_over_white() {
    // Left half fully transparent, right half opaque blue, at 300 dpi.
    QImage picture(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, x < 32 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 255, 255));
    }
    fixtures::write_qimage(path("alpha.png"), with_dpi(picture, 300), "png");
    Quorvane window;
    open_in(window, path("alpha.png"));
    QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGBA"));
    // Set to true so the test can show that writing a flattened copy does not clear it.
    window.document.has_unsaved_changes = true;
    // Read before the command, so an unchanged key shows that the display was not rebuilt.
    const qint64 pixmap_key = window.document.current_pixmap.cacheKey();
    const QString target = path("alpha.jpg");
    const auto dialog = answer_convert_dialog("JPEG");
    const auto files = answer_save_dialog(target);
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    window.convert_format();

    QVERIFY(dialog->seen);
    QVERIFY(files->seen);
    // A successful conversion shows no message box.
    QVERIFY(!box->seen);
    const RasterImage written = decode_image(target);
    QCOMPARE(written.format(), std::optional<QString>("JPEG"));
    QCOMPARE(written.mode(), QStringLiteral("RGB"));
    QCOMPARE(written.width(), 64);
    QVERIFY(written.dpi().has_value());
    // nearbyint absorbs the dots-per-metre rounding: 11811 dots per metre reads back as about
    // 299.9994 dpi.
    QCOMPARE(std::nearbyint(written.dpi()->x), 300.0);
    QCOMPARE(std::nearbyint(written.dpi()->y), 300.0);
    const std::vector<Rgba> pixels = rgba_pixels(written);
    // Pixels are stored row by row, so the index is row × 64 + column. Row 16 at column 8 lies in
    // the transparent half (index 1032), and column 56 lies in the blue half.
    const Rgba left = pixels[16 * 64 + 8];
    const Rgba right = pixels[16 * 64 + 56];
    // Margins of a few steps allow for JPEG's lossy coding.
    QVERIFY2(left.r >= 250 && left.g >= 250 && left.b >= 250, "transparent pixels should be white");
    QVERIFY2(right.r <= 10 && right.g <= 10 && right.b >= 240, "opaque pixels should keep their colour");

    // The document now holds the white canvas, a new image of its own.
    QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGB"));
    // The flattened canvas has no source format and no dpi, so the summary line shows "Unknown"
    // and the 72x72 that a missing resolution reads as.
    QVERIFY(!window.document.current_image->format().has_value());
    QVERIFY(!window.document.current_image->dpi().has_value());
    QCOMPARE(summary_line(*window.document.current_image, window.document.current_file_path),
             QStringLiteral("alpha.jpg | 64x32 | RGB | Unknown | DPI: 72x72"));
    // Still unsaved, so marked.
    QCOMPARE(shown_title(window), QStringLiteral("alpha.jpg* - Quorvane - Tallowmere"));
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Converted to JPEG: alpha.jpg"));
    // The path and the remembered folder move to the written file.
    QCOMPARE(window.document.current_file_path, target);
    QCOMPARE(window.last_directory, QFileInfo(target).absolutePath());
    // No snapshot, no new display bitmap, the unsaved flag as it was.
    QVERIFY(window.document.undo_stack.isEmpty());
    QCOMPARE(window.document.current_pixmap.cacheKey(), pixmap_key);
    QVERIFY(window.document.has_unsaved_changes);
}

void TestConvert::rgb_png_to_jpeg_keeps_the_image() {
    Quorvane window;
    open_in(window, write_png(path("photo.png"), "RGB", 96, 64));
    // A copy that shares pixels, so the check below can tell whether the command replaced the
    // image.
    const RasterImage opened = *window.document.current_image;
    const QString target = path("photo.jpg");
    // Quality 70 is picked in the dialog in place of its default.
    const auto dialog = answer_convert_dialog("JPEG", 70);
    const auto files = answer_save_dialog(target);

    window.convert_format();

    QVERIFY(dialog->seen);
    QCOMPARE(dialog->preselected, QStringLiteral("PNG"));
    QCOMPARE(files->caption, QStringLiteral("Save as JPEG"));
    QCOMPARE(files->suggested, target);
    const RasterImage written = decode_image(target);
    QCOMPARE(written.format(), std::optional<QString>("JPEG"));
    QCOMPARE(written.mode(), QStringLiteral("RGB"));
    QCOMPARE(written.width(), 96);
    QCOMPARE(written.height(), 64);
    // The quality reached the encoder: the same pixels at 95 take more room.
    encode_image_as(opened, path("at95.jpg"), "JPEG", EncodeOptions{std::nullopt, 95});
    QVERIFY2(QFileInfo(target).size() < QFileInfo(path("at95.jpg")).size(),
             qPrintable(QStringLiteral("%1 bytes at 70, %2 at 95")
                            .arg(QFileInfo(target).size())
                            .arg(QFileInfo(path("at95.jpg")).size())));

    // RGB needs no preparation, so the document keeps the same pixel buffer and its format stays
    // PNG in the summary.
    QVERIFY(window.document.current_image->shares_pixels_with(opened));
    QCOMPARE(summary_line(*window.document.current_image, window.document.current_file_path),
             QStringLiteral("photo.jpg | 96x64 | RGB | PNG | DPI: 72x72"));
    QCOMPARE(shown_title(window), QStringLiteral("photo.jpg - Quorvane - Tallowmere"));
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Converted to JPEG: photo.jpg"));
    // The written file holds the document's own pixels here, so the unsaved flag is cleared and
    // the title has no star.
    QVERIFY(!window.document.has_unsaved_changes);
    QVERIFY(window.document.undo_stack.isEmpty());
}

void TestConvert::transparency_becomes_white_in_bmp_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reopened_mode");
    QTest::newRow("RGBA PNG") << "alpha.png" << "RGBA" << "RGB";
    // The canvas is "RGB"; a bitmap whose pixels are all grey reads back
    // as "L".
    QTest::newRow("LA PNG") << "grey.png" << "LA" << "L";
    // A four-band libvips GIF reopens as RGBA with fully transparent pixels.
    QTest::newRow("GIF with a transparent colour") << "clear.gif" << "RGBA" << "RGB";
}

void TestConvert::transparency_becomes_white_in_bmp() {
    QFETCH(QString, source);
    QFETCH(QString, mode);
    QFETCH(QString, reopened_mode);
    // GIF fixtures come from libvips with four bands; PNG fixtures use the mode under test.
    if (source.endsWith(QLatin1String(".gif"))) fixtures::write_vips(path(source), 40, 30, 4);
    else write_png(path(source), mode, 40, 30);
    Quorvane window;
    open_in(window, path(source));
    const RasterImage opened = *window.document.current_image;
    QCOMPARE(opened.mode(), mode);
    // A fixture without a transparent pixel would let the white checks below pass vacuously.
    QVERIFY(any_fully_transparent(opened));
    const QString target = path("flat.bmp");
    // The returned records are not needed, but the answers stay queued for the command.
    answer_convert_dialog("BMP");
    answer_save_dialog(target);
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    window.convert_format();

    // If an error box appears, its text is printed to explain the failure.
    QVERIFY2(!box->seen, qPrintable(box->text));
    const RasterImage written = decode_image(target);
    QCOMPARE(written.format(), std::optional<QString>("BMP"));
    QCOMPARE(written.mode(), reopened_mode);
    const std::vector<Rgba> expected = over_white(opened);
    // Every pixel must match the source composited over white, within one step.
    QVERIFY(largest_difference(rgba_pixels(written), expected) <= 1.0);
    const std::vector<Rgba> source_pixels = rgba_pixels(opened);
    const std::vector<Rgba> written_pixels = rgba_pixels(written);
    // Fully transparent pixels must come out exactly white, with no tolerance.
    for (size_t i = 0; i < source_pixels.size(); ++i) {
        if (source_pixels[i].a != 0) continue;
        QCOMPARE(written_pixels[i].r, 255.0);
        QCOMPARE(written_pixels[i].g, 255.0);
        QCOMPARE(written_pixels[i].b, 255.0);
    }
    // The document takes the flattened RGB canvas, and its pixels equal what was written with a
    // difference of exactly 0.
    QCOMPARE(window.document.current_image->mode(), QStringLiteral("RGB"));
    QVERIFY(rgba_pixels(*window.document.current_image).size() == written_pixels.size());
    QCOMPARE(largest_difference(rgba_pixels(*window.document.current_image), written_pixels), 0.0);
}

void TestConvert::icns_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("yes");  // the answer when asked
    QTest::addColumn<QString>("converted_mode");
    // A non-standard size answered No writes nothing; the converted mode is then unused.
    QTest::newRow("100 x 100, No") << "RGB" << 100 << 100 << true << false << "";
    QTest::newRow("256 x 128, No") << "RGB" << 256 << 128 << true << false << "";
    // Answering Yes goes on, and RGB is written without conversion.
    QTest::newRow("100 x 100, Yes") << "RGB" << 100 << 100 << true << true << "RGB";
    QTest::newRow("256 x 256 RGB") << "RGB" << 256 << 256 << false << false << "RGB";
    // L is converted to RGBA before writing, and the document takes the converted image.
    QTest::newRow("256 x 256 L") << "L" << 256 << 256 << false << false << "RGBA";
    QTest::newRow("128 x 128 RGBA") << "RGBA" << 128 << 128 << false << false << "RGBA";
    // 16-bit RGBA becomes 8-bit RGBA.
    QTest::newRow("128 x 128 RGBA;16") << "RGBA;16" << 128 << 128 << false << false << "RGBA";
}

void TestConvert::icns() {
    QFETCH(QString, mode);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, asks);
    QFETCH(bool, yes);
    QFETCH(QString, converted_mode);
    Quorvane window;
    // 300 dpi is given so the test can show it is not written into the ICNS file.
    open_in(window, write_png(path("icon.png"), mode, width, height, 300));
    QCOMPARE(window.document.current_image->mode(), mode);
    const DocumentState before(window);
    const QString target = path("icon.icns");
    answer_convert_dialog("ICNS");
    answer_save_dialog(target);
    // Used only when the size question is asked; otherwise cleanup drops it.
    const auto question = answer_box(yes ? QMessageBox::Yes : QMessageBox::No);

    window.convert_format();

    QCOMPARE(question->seen, asks);
    if (asks) {
        QCOMPARE(question->icon, QMessageBox::Question);
        QCOMPARE(question->title, QStringLiteral("ICNS Size Warning"));
        QCOMPARE(question->text, icns_size_warning_text(width, height, QStringLiteral("Quorvane")));
        // No is the default button, so pressing Enter on the question does not write the file.
        QCOMPARE(question->default_button, QMessageBox::No);
    }
    // Declining stops before anything is written and leaves the document as it was.
    if (asks && !yes) {
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(folder_entries(dir_->path()), QStringList{"icon.png"});
        QVERIFY_UNCHANGED(window, before);
        return;
    }

    const RasterImage written = decode_image(target);
    QCOMPARE(written.format(), std::optional<QString>("ICNS"));
    // Every ICNS file decodes as RGBA, whatever mode was written.
    QCOMPARE(written.mode(), QStringLiteral("RGBA"));
    QCOMPARE(window.document.current_image->mode(), converted_mode);
    // When the mode did not change, the document keeps the same pixels. Otherwise the converted
    // pixels are compared by value within 0.5 on the 0 to 255 scale, since a 16-bit source is read
    // here through the 1/257 scaling.
    if (converted_mode == mode) QVERIFY(window.document.current_image->shares_pixels_with(before.image));
    else QVERIFY(largest_difference(rgba_pixels(*window.document.current_image), rgba_pixels(before.image)) <= 0.5);
    QCOMPARE(window.document.current_file_path, target);
    QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Converted to ICNS: icon.icns"));
    // The display is not rebuilt, even when the document's mode changed.
    QCOMPARE(window.document.current_pixmap.cacheKey(), before.pixmap_key);
    QVERIFY(window.document.undo_stack.isEmpty());
    // The source's 300 dpi goes nowhere: every PNG picture in the file
    // states 72 dpi, what a missing resolution reads as.
    const QList<QByteArray> pngs = icns_png_entries(fixtures::read_bytes(target));
    QVERIFY(!pngs.isEmpty());
    for (const QByteArray& png : pngs) {
        const QImage picture = QImage::fromData(png, "png");
        QVERIFY(!picture.isNull());
        // 72 dpi is stored as 2835 dots per metre, and 2835 × 0.0254 = 72.009 rounds back to 72.
        QCOMPARE(std::lround(picture.dotsPerMeterX() * 0.0254), 72L);
        QCOMPARE(std::lround(picture.dotsPerMeterY() * 0.0254), 72L);
    }
}

void TestConvert::every_format_opens_again_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("reopened_mode");
    for (const QString& format : FORMAT_NAMES) {
        // ICO and ICNS reopen as RGBA, even from an RGB source.
        const bool icon = format == "ICO" || format == "ICNS";
        QTest::addRow("RGB to %s", qPrintable(format)) << "RGB" << format << (icon ? "RGBA" : "RGB");
        // JPEG and BMP are flattened, so an RGBA source reopens as RGB; every other format keeps
        // the source mode.
        const bool flattened = format == "JPEG" || format == "BMP";
        QTest::addRow("RGBA to %s", qPrintable(format)) << "RGBA" << format << (flattened ? "RGB" : "RGBA");
    }
}

void TestConvert::every_format_opens_again() {
    QFETCH(QString, mode);
    QFETCH(QString, format);
    QFETCH(QString, reopened_mode);
    Quorvane window;
    // 128 × 128 is a standard ICNS size, so no size question interrupts the ICNS rows.
    open_in(window, write_png(path("source.png"), mode, 128, 128, 150));
    // The target uses the format's first extension, such as picture.jpg or picture.tiff.
    const QString target = path("picture") + format_extensions(format).first();
    answer_convert_dialog(format);
    const auto files = answer_save_dialog(target);
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    window.convert_format();

    QVERIFY(files->seen);
    // The suggestion is the source path with ".png" replaced by the format's first extension.
    QCOMPARE(files->suggested, path("source") + format_extensions(format).first());
    QVERIFY2(!box->seen, qPrintable(box->text));
    QCOMPARE(window.status_bar->currentMessage(),
             QStringLiteral("Converted to %1: %2").arg(format, QFileInfo(target).fileName()));

    // A separate window reads the file back through the normal open path, independent of the
    // converting window's state.
    Quorvane reopened;
    open_in(reopened, target);
    QVERIFY(reopened.document.current_image);
    QCOMPARE(reopened.document.current_image->format(), std::optional<QString>(format));
    QCOMPARE(reopened.document.current_image->width(), 128);
    QCOMPARE(reopened.document.current_image->height(), 128);
    QCOMPARE(reopened.document.current_image->mode(), reopened_mode);
}

void TestConvert::failures_leave_everything_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("source_mode");
    QTest::addColumn<QString>("format");
    // Only the start of the box's text is fixed; the reason that follows the ": " is not checked
    // here.
    QTest::addColumn<QString>("error");  // the start of the box's text
    QTest::newRow("read-only folder") << "read-only" << "RGBA" << "JPEG"
                                      << "Failed to convert image:\ncannot write picture.jpg: ";
    QTest::newRow("read-only folder, ICNS") << "read-only" << "RGB" << "ICNS"
                                            << "Failed to save ICNS file: cannot write picture.icns: ";
    QTest::newRow("folder is a file") << "not a folder" << "RGB" << "PNG"
                                      << "Failed to convert image:\ncannot create a file in ";
    QTest::newRow("disk full") << "full" << "RGB" << "TIFF" << "Failed to convert image:\ncannot write picture.tiff: ";
    // The GIF encoder is expected to refuse a 16-bit grey image by its mode, before any file is
    // touched.
    QTest::newRow("mode the format cannot hold") << "mode" << "I;16" << "GIF"
                                                 << "Failed to convert image:\ncannot write mode I;16 as GIF";
}

void TestConvert::failures_leave_everything() {
    QFETCH(QString, cause);
    QFETCH(QString, source_mode);
    QFETCH(QString, format);
    QFETCH(QString, error);

    // Noise, so that the disk-full case cannot compress its way out.
    if (cause == QLatin1String("full")) {
        QImage noise(256, 256, QImage::Format_RGB888);
        // A fixed seed, so every run writes the same noise file.
        QRandomGenerator random(11);
        for (int y = 0; y < noise.height(); ++y) {
            uchar* line = noise.scanLine(y);
            // Each of the three bytes of every pixel in the row gets a random value.
            for (int x = 0; x < noise.width() * 3; ++x) line[x] = uchar(random.bounded(256));
        }
        fixtures::write_qimage(path("source.png"), noise, "png");
    } else {
        // A small plain fixture in the mode under test, enough for every cause except the full
        // disk.
        write_png(path("source.png"), source_mode, 48, 48);
    }
    QString folder = path("target");
    std::optional<TmpfsMount> mount;
    if (cause == QLatin1String("not a folder")) {
        // A plain file sits where the folder should be, so no file can be created inside it.
        fixtures::write_bytes(folder, "a plain file");
    } else {
        QVERIFY(QDir().mkdir(folder));
        // A tmpfs is mounted for the full-disk case, and for the read-only case when running as
        // root.
        if (cause == QLatin1String("full") || (cause == QLatin1String("read-only") && geteuid() == 0)) {
            // Root writes into any folder whatever its permissions: only a
            // read-only or full file system stops it.
            mount.emplace(folder, QByteArrayLiteral("size=64k"));
            // Without a mountable tmpfs these causes cannot be produced, so the row is skipped
            // instead of failed.
            if (!mount->mounted()) QSKIP("cannot mount a tmpfs here");
        }
    }
    const QString target = folder + QLatin1Char('/') + QStringLiteral("picture") + format_extensions(format).first();
    // A file already there must survive a failed conversion untouched.
    QByteArray old_bytes;
    if (cause != QLatin1String("not a folder")) {
        // The bytes are read back from disk so that the final comparison uses what is actually
        // stored.
        fixtures::write_bytes(target, "the file that was there before");
        old_bytes = fixtures::read_bytes(target);
    }
    if (cause == QLatin1String("read-only")) {
        // Owner read and execute without write lets the folder be listed and entered, but no file
        // in it can be created or replaced.
        if (mount) QVERIFY(mount->make_read_only());
        else QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    Quorvane window;
    open_in(window, path("source.png"));
    QVERIFY(window.document.current_image);
    QCOMPARE(window.document.current_image->mode(), source_mode);
    // Set to true so the check can show that a failure leaves the flag as it was.
    window.document.has_unsaved_changes = true;
    const DocumentState before(window);
    answer_convert_dialog(format);
    answer_save_dialog(target);
    const auto box = modal::answer_message_box(QMessageBox::Ok);

    window.convert_format();

    // Write permission is restored right after the command and before any check, because a failing
    // check returns early and QTemporaryDir must still be able to remove the folder.
    if (!mount && cause == QLatin1String("read-only")) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QVERIFY(box->seen);
    QCOMPARE(box->icon, QMessageBox::Critical);
    // Plain text, so a '%' or markup characters in the reason are shown as they are.
    QCOMPARE(box->format, Qt::PlainText);
    if (format == QLatin1String("ICNS")) {
        QCOMPARE(box->title, QStringLiteral("ICNS Save Error"));
        QVERIFY2(box->text.startsWith(error), qPrintable(box->text));
        // The reason is the first line with its prefix removed. Rebuilding the whole text from it
        // with icns_save_error_text checks every remaining line exactly.
        const QString reason = box->text.section(QLatin1Char('\n'), 0, 0).mid(QStringLiteral("Failed to save ICNS file: ").size());
        QCOMPARE(box->text, icns_save_error_text(reason, QStringLiteral("Quorvane")));
    } else {
        QCOMPARE(box->title, QStringLiteral("Error"));
        QVERIFY2(box->text.startsWith(error), qPrintable(box->text));
    }
    // A failure must leave the image, path, folder, title, status, display, flag and undo stack as
    // they were.
    QVERIFY_UNCHANGED(window, before);
    if (cause == QLatin1String("not a folder")) {
        QVERIFY(!QFileInfo::exists(target));
    } else {
        // The old file keeps its bytes, and no temporary or partial file is left beside it.
        QCOMPARE(fixtures::read_bytes(target), old_bytes);
        QCOMPARE(folder_entries(folder), QStringList{QFileInfo(target).fileName()});
    }
}

// Creates the application object and runs every slot of TestConvert. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConvert)
#include "test_convert.moc"
