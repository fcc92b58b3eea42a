// Help ▸ Image Information: the text rules as tables, then the real dialog
// through the command, the menu entry and the toolbar button.

#include "app/Quorvane.h"
#include "imaging/ImageDecoder.h"
#include "info/ImageInfoDialog.h"
#include "info/InfoText.h"
#include "support/Fixtures.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// What an information dialog showed, read when it was answered.
struct InfoSeen {
    bool seen = false;
    QString title;
    int minimum_width = 0;
    QString heading;
    QList<std::pair<QString, QString>> rows;
    bool values_selectable = true;

    QString value(const QString& key) const {
        for (const auto& [k, v] : rows) {
            if (k == key) return v;
        }
        return QStringLiteral("<absent>");
    }
    QStringList keys() const {
        QStringList out;
        for (const auto& row : rows) out << row.first;
        return out;
    }
};

// Reads the next information dialog, then presses its OK button.
std::shared_ptr<InfoSeen> read_info_dialog() {
    auto seen = std::make_shared<InfoSeen>();
    modal::on_next_of<ImageInfoDialog>([seen](ImageInfoDialog* dialog) {
        seen->seen = true;
        seen->title = dialog->windowTitle();
        seen->minimum_width = dialog->minimumWidth();
        const auto* form = dialog->findChild<QFormLayout*>();
        const auto* heading = qobject_cast<QLabel*>(dialog->layout()->itemAt(0)->widget());
        if (heading) seen->heading = heading->text();
        for (int row = 0; form && row < form->rowCount(); ++row) {
            const auto* key = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            const auto* value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            seen->rows.append({key->text(), value->text()});
            if (!(value->textInteractionFlags() & Qt::TextSelectableByMouse)) seen->values_selectable = false;
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    return seen;
}

const QStringList BASE_KEYS = {"Filename:", "Location:",   "File Size:", "Dimensions:",  "Aspect Ratio:",
                               "Format:",   "Color Mode:", "DPI:",       "Total Pixels:"};

}  // namespace

class InfoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        fixtures::write_vips(dir_.filePath("photo.jpg"), 120, 80, 3, QStringLiteral("[Q=85]"), 300);
        fixtures::write_vips(dir_.filePath("scan.tif"), 64, 48, 3, QStringLiteral("[compression=lzw]"));
        fixtures::write_vips(dir_.filePath("plain.png"), 30, 20, 3);
        fixtures::write_vips(dir_.filePath("grey-alpha.png"), 7, 7, 2);
    }

    void cleanup() { modal::cancel_pending(); }

    void file_size_text_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addRow("0") << qint64(0) << "0 bytes";
        QTest::addRow("1023") << qint64(1023) << "1023 bytes";
        QTest::addRow("1024") << qint64(1024) << "1.00 KB";
        QTest::addRow("1535") << qint64(1535) << "1.50 KB";
        QTest::addRow("1048575") << qint64(1048575) << "1024.00 KB";
        QTest::addRow("1048576") << qint64(1048576) << "1.00 MB";
        QTest::addRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5120.00 MB";
    }

    void file_size_text() {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(::file_size_text(bytes), expected);
    }

    void ratio_and_pixel_count_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("pixels");
        QTest::addRow("1920x1080") << 1920 << 1080 << "16:9" << "2.07 Megapixels";
        QTest::addRow("1000x1000") << 1000 << 1000 << "1:1" << "1.00 Megapixels";
        QTest::addRow("999x1000") << 999 << 1000 << "999:1000" << "999,000";
        QTest::addRow("7x7") << 7 << 7 << "1:1" << "49";
        QTest::addRow("1x999") << 1 << 999 << "1:999" << "999";
        QTest::addRow("1000x1") << 1000 << 1 << "1000:1" << "1,000";
        QTest::addRow("1600x1200") << 1600 << 1200 << "4:3" << "1.92 Megapixels";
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

    void dpi_text_data() {
        QTest::addColumn<double>("x");  // 0: no resolution
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("expected");
        QTest::addRow("none") << 0.0 << 0.0 << "72 × 72";
        QTest::addRow("300") << 299.9994 << 300.0 << "300 × 300";
        QTest::addRow("ties to even") << 72.5 << 73.5 << "72 × 74";
        QTest::addRow("mixed") << 96.49 << 150.51 << "96 × 151";
    }

    void dpi_text() {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, expected);
        const std::optional<Resolution> dpi = x > 0 ? std::optional<Resolution>(Resolution{x, y}) : std::nullopt;
        QCOMPARE(::dpi_text(dpi), expected);
    }

    void dialog_lists_a_jpeg() {
        Quorvane window;
        const QString path = dir_.filePath("photo.jpg");
        open_in(window, path);
        const auto seen = read_info_dialog();
        window.show_image_info();
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Image Information"));
        QCOMPARE(seen->minimum_width, 500);
        QCOMPARE(seen->heading, QStringLiteral("Image Details"));
        QCOMPARE(seen->keys(), BASE_KEYS + QStringList{"JPEG Quality:"});
        QVERIFY(seen->values_selectable);
        QCOMPARE(seen->value("Filename:"), QStringLiteral("photo.jpg"));
        QCOMPARE(seen->value("Location:"), QFileInfo(path).absolutePath());
        QCOMPARE(seen->value("File Size:"), ::file_size_text(QFileInfo(path).size()));
        QCOMPARE(seen->value("Dimensions:"), QStringLiteral("120 × 80 pixels"));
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
        QTest::addRow("lzw tiff") << "scan.tif" << QStringList{"Compression:"} << "lzw" << "True Color (24-bit)";
        QTest::addRow("png") << "plain.png" << QStringList{} << "<absent>" << "True Color (24-bit)";
        QTest::addRow("grey with alpha") << "grey-alpha.png" << QStringList{} << "<absent>" << "LA";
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
        QCOMPARE(seen->keys(), BASE_KEYS + extra_keys);
        QCOMPARE(seen->value("Compression:"), compression);
        QCOMPARE(seen->value("Color Mode:"), mode);
    }

    void quality_row_needs_a_jpeg_source() {
        // A "quality" entry on an image from another format is not a JPEG
        // quality; "Compression:" shows whatever the entry holds.
        Quorvane window;
        open_in(window, dir_.filePath("plain.png"));
        window.current_image->metadata().insert("quality", 77);
        window.current_image->metadata().insert("compression", "deflate");
        const auto seen = read_info_dialog();
        window.show_image_info();
        QCOMPARE(seen->keys(), BASE_KEYS + QStringList{"Compression:"});
        QCOMPARE(seen->value("Compression:"), QStringLiteral("deflate"));
    }

    void after_rotation_the_image_changes_and_the_file_size_is_the_disks() {
        const QString path = dir_.filePath("rotated.jpg");
        QVERIFY(QFile::copy(dir_.filePath("photo.jpg"), path));
        Quorvane window;
        open_in(window, path);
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
        QCOMPARE(seen->value("File Size:"), QStringLiteral("1023 bytes"));
    }

    void saved_file_shows_its_own_quality_only_when_reopened() {
        const QString path = dir_.filePath("resaved.jpg");
        QVERIFY(QFile::copy(dir_.filePath("photo.jpg"), path));
        Quorvane window;
        open_in(window, path);
        window.save_image();  // Save writes JPEG at quality 95
        auto seen = read_info_dialog();
        window.show_image_info();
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
        QVERIFY(QFile::remove(path));
        const auto seen = read_info_dialog();
        window.show_image_info();
        QVERIFY(seen->seen);
        QCOMPARE(seen->keys(), BASE_KEYS);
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
        if (with_image) window.current_image = decode_image(dir_.filePath("plain.png"));
        const auto record = modal::answer_message_box(QMessageBox::Ok);
        window.show_image_info();
        QVERIFY(record->seen);
        QCOMPARE(record->icon, QMessageBox::Warning);
        QCOMPARE(record->title, QStringLiteral("Warning"));
        QCOMPARE(record->text, QStringLiteral("No image loaded"));
    }

    void menu_entry_and_toolbar_button_open_the_dialog() {
        Quorvane window;
        open_in(window, dir_.filePath("plain.png"));
        QAction* entry = nullptr;
        for (QAction* action : window.findChildren<QAction*>()) {
            if (action->text() == QLatin1String("Image Information")) entry = action;
        }
        QVERIFY(entry);
        QCOMPARE(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        auto seen = read_info_dialog();
        entry->trigger();
        QVERIFY(seen->seen);

        QPushButton* button = nullptr;
        for (QPushButton* candidate : window.findChild<QToolBar*>()->findChildren<QPushButton*>()) {
            if (candidate->text() == QStringLiteral("ℹ️ Info")) button = candidate;
        }
        QVERIFY(button);
        seen = read_info_dialog();
        button->click();
        QVERIFY(seen->seen);
        QCOMPARE(seen->value("Filename:"), QStringLiteral("plain.png"));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(InfoTest)
#include "test_info.moc"
