// Printing: the picture's place on the page in each placement, read back
// from the PDF that QPrinter writes (poppler's pdfinfo, pdfimages and
// pdftoppm, skipped when absent); the print dialog's "Image" tab, the
// preview and the failure box through the real window.

#include "app/Quorvane.h"
#include "document/PrintOptionsTab.h"
#include "document/PrintPage.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <vips/vips8>

namespace {

// Pages are rendered back at this resolution: one pixel is 1/50 inch.
constexpr int RENDER_DPI = 50;
constexpr double PIXEL_INCH = 1.0 / RENDER_DPI;
const QColor INK(0x30, 0x30, 0x30);

QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

bool have_poppler() { return !tool("pdfinfo").isEmpty() && !tool("pdfimages").isEmpty() && !tool("pdftoppm").isEmpty(); }

QString run(const QString& name, const QStringList& arguments) {
    QProcess process;
    process.start(tool(name), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What pdfinfo says of `pdf`: its page count and first page's size in points.
struct PdfInfo {
    int pages = 0;
    QSizeF page_points;
};

PdfInfo pdf_info(const QString& pdf) {
    PdfInfo info;
    for (const QString& line : run("pdfinfo", {pdf}).split('\n')) {
        const QStringList words = line.simplified().split(' ');
        if (line.startsWith("Pages:")) info.pages = words.value(1).toInt();
        if (line.startsWith("Page size:")) info.page_points = QSizeF(words.value(2).toDouble(), words.value(4).toDouble());
    }
    return info;
}

// One row of `pdfimages -list`.
struct PdfImage {
    QString type;
    QSize pixels;
    double x_ppi = 0;
    double y_ppi = 0;
};

QList<PdfImage> pdf_images(const QString& pdf) {
    QList<PdfImage> images;
    const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines[i].simplified().split(' ');
        if (columns.size() < 14) continue;
        images << PdfImage{columns[2], QSize(columns[3].toInt(), columns[4].toInt()), columns[12].toDouble(),
                           columns[13].toDouble()};
    }
    return images;
}

// Page `page` (from 1) rendered in grey.
QImage render_page(const QString& pdf, int page = 1) {
    const QString prefix = pdf + QString("-page%1").arg(page);
    const QString number = QString::number(page);
    run("pdftoppm", {"-r", QString::number(RENDER_DPI), "-gray", "-singlefile", "-f", number, "-l", number, pdf, prefix});
    return QImage(prefix + ".pgm");
}

// Where the page is dark, in inches from its corner.
QRectF ink_on(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
        }
    }
    return QRectF(box.x() * PIXEL_INCH, box.y() * PIXEL_INCH, box.width() * PIXEL_INCH, box.height() * PIXEL_INCH);
}

bool near(const QRectF& a, const QRectF& b, double tolerance) {
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

QString text_of(const QRectF& r) {
    return QStringLiteral("(%1, %2) %3 x %4 in").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QImage ink_picture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(INK);
    return picture;
}

// An 8 × 10 inch sheet with 1 inch margins: a 6 × 8 inch printable area
// whose corner is at (1, 1).
void use_test_sheet(QPrinter& printer, const QString& pdf) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(8, 10), QPageSize::Inch), QPageLayout::Portrait,
                                      QMarginsF(1, 1, 1, 1), QPageLayout::Inch));
}

template <typename T>
T* find_named(QWidget* parent, const QString& text) {
    for (T* widget : parent->findChildren<T*>()) {
        if (widget->text() == text) return widget;
    }
    return nullptr;
}

// Shows the dialog's tab called `title`.
QWidget* open_tab(QWidget* dialog, const QString& title) {
    for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == title) {
                tabs->setCurrentIndex(i);
                return tabs->widget(i);
            }
        }
    }
    return nullptr;
}

// Points the print dialog at a PDF file, as a user picks "Print to File
// (PDF)" and types the file's name.
bool choose_pdf_output(QPrintDialog* dialog, const QString& pdf) {
    for (QComboBox* printers : dialog->findChildren<QComboBox*>()) {
        const int pdf_entry = printers->findText("Print to File (PDF)");
        if (pdf_entry < 0) continue;
        printers->setCurrentIndex(pdf_entry);
        auto* name = dialog->findChild<QLineEdit*>("filename");
        if (!name) return false;
        name->setText(pdf);
        return true;
    }
    return false;
}

// The file name the dialog offers for "Print to File (PDF)".
QString offered_file(QPrintDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("filename");
    return name ? name->text() : QString();
}

// The print range's radio button called `name` in the dialog's "Copies" tab.
QRadioButton* range_choice(QPrintDialog* dialog, const char* name) { return dialog->findChild<QRadioButton*>(name); }

// Grey level of each frame of the page set below.
int page_grey(int frame) { return 30 + 60 * frame; }

// A TIFF of `pages` pages of 60 × 40 pixels, each of one grey level.
void write_grey_pages(const QString& path, int pages) {
    std::vector<vips::VImage> frames;
    for (int frame = 0; frame < pages; ++frame) {
        frames.push_back((vips::VImage::black(60, 40, vips::VImage::option()->set("bands", 3)) + page_grey(frame))
                             .cast(VIPS_FORMAT_UCHAR));
    }
    vips::VImage tall = vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1))
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    tall.set("page-height", 40);
    tall.write_to_file(QFile::encodeName(path).constData());
}

void press_print(QPrintDialog* dialog) {
    for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->click();
            return;
        }
    }
}

}  // namespace

class PrintTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void cleanup() { modal::cancel_pending(); }

    // Each row: the picture's pixels and resolution, the placement, and
    // where the printed picture must stand on the 8 × 10 inch sheet, in
    // inches (what shows, after clipping to the printable area), and at
    // what resolution its pixels land there.
    void placement_on_paper_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("scaling");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QRectF>("shown");
        QTest::addColumn<double>("printed_ppi");
        const int fit = int(PrintScaling::FitToPage);
        const int actual = int(PrintScaling::ActualSize);
        const int scale = int(PrintScaling::ScaleTo);
        // 3 × 1.5 in, twice as large fills the width, centred down the page.
        QTest::newRow("fit, wide") << QSize(300, 150) << 100.0 << fit << 100 << QRectF(1, 3.5, 6, 3) << 50.0;
        // 2 × 4 in: the height limits it to twice.
        QTest::newRow("fit, tall") << QSize(200, 400) << 100.0 << fit << 100 << QRectF(2, 1, 4, 8) << 50.0;
        // 1 × 0.5 in would fill the width at 6 times: stopped at 4.
        QTest::newRow("fit, at most four times") << QSize(100, 50) << 100.0 << fit << 100 << QRectF(2, 4, 4, 2) << 25.0;
        // 12 × 6 in: shrunk to half.
        QTest::newRow("fit, shrunk") << QSize(1200, 600) << 100.0 << fit << 100 << QRectF(1, 3.5, 6, 3) << 200.0;
        QTest::newRow("actual size") << QSize(300, 150) << 100.0 << actual << 100 << QRectF(2.5, 4.25, 3, 1.5) << 100.0;
        // 10 × 2 in on a 6 inch wide area: centred, both sides cut off.
        QTest::newRow("actual size, clipped") << QSize(1000, 200) << 100.0 << actual << 100 << QRectF(1, 4, 6, 2) << 100.0;
        QTest::newRow("scaled to 50 %") << QSize(300, 150) << 100.0 << scale << 50 << QRectF(3.25, 4.625, 1.5, 0.75)
                                        << 200.0;
        QTest::newRow("scaled to 200 %") << QSize(300, 150) << 100.0 << scale << 200 << QRectF(1, 3.5, 6, 3) << 50.0;
    }

    void placement_on_paper() {
        if (!have_poppler()) QSKIP("pdfinfo, pdfimages or pdftoppm missing: install poppler-utils");
        QFETCH(QSize, pixels);
        QFETCH(double, dpi);
        QFETCH(int, scaling);
        QFETCH(int, percent);
        QFETCH(QRectF, shown);
        QFETCH(double, printed_ppi);
        const QString pdf = QDir(dir_.path()).filePath(QString("placed-%1.pdf").arg(QTest::currentDataTag()));
        QPrinter printer(QPrinter::HighResolution);
        use_test_sheet(printer, pdf);
        print_picture(printer, ink_picture(pixels.width(), pixels.height()), Resolution{dpi, dpi},
                      PrintPlacement{PrintScaling(scaling), percent});

        const PdfInfo info = pdf_info(pdf);
        QCOMPARE(info.pages, 1);
        QCOMPARE(info.page_points, QSizeF(576, 720));
        const QList<PdfImage> images = pdf_images(pdf);
        QCOMPARE(images.size(), 1);
        // Every pixel of the picture, whatever its printed size.
        QCOMPARE(images[0].pixels, pixels);
        QVERIFY2(std::abs(images[0].x_ppi - printed_ppi) <= 1 && std::abs(images[0].y_ppi - printed_ppi) <= 1,
                 qPrintable(QString("%1 x %2 ppi").arg(images[0].x_ppi).arg(images[0].y_ppi)));
        const QRectF ink = ink_on(render_page(pdf));
        QVERIFY2(near(ink, shown, 1.5 * PIXEL_INCH), qPrintable(text_of(ink)));
    }

    void printer_that_cannot_write_fails_with_its_reason() {
        QPrinter printer(QPrinter::HighResolution);
        use_test_sheet(printer, QDir(dir_.path()).filePath("no such folder/out.pdf"));
        try {
            print_picture(printer, ink_picture(10, 10), Resolution{}, PrintPlacement{});
            QFAIL("printing into a missing folder succeeded");
        } catch (const std::exception& error) {
            QVERIFY2(QString(error.what()).startsWith("cannot write "), error.what());
        }
    }

    // The tab says when the chosen size is more than the page holds.
    void options_tab_warns_of_clipping_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("warned");
        QTest::newRow("fit") << "Fit to page" << 100 << false;
        QTest::newRow("actual size fits") << "Actual size" << 100 << false;
        QTest::newRow("scaled past the page") << "Scale to" << 300 << true;
        QTest::newRow("scaled within") << "Scale to" << 150 << false;
    }

    void options_tab_warns_of_clipping() {
        QFETCH(QString, choice);
        QFETCH(int, percent);
        QFETCH(bool, warned);
        // 3 × 1.5 in on a 6 × 8 in area.
        PrintOptionsTab tab(QSize(300, 150), Resolution{100, 100}, QSizeF(6, 8), PrintPlacement{});
        QCOMPARE(tab.windowTitle(), QString("Image"));
        QVERIFY(find_named<QRadioButton>(&tab, "Fit to page")->isChecked());
        find_named<QRadioButton>(&tab, choice)->click();
        tab.findChild<QSpinBox*>()->setValue(percent);
        bool said = false;
        for (QLabel* label : tab.findChildren<QLabel*>()) said |= label->text().contains("larger than the page");
        QCOMPARE(said, warned);
        QCOMPARE(tab.get_placement().scaling,
                 choice == "Fit to page" ? PrintScaling::FitToPage
                 : choice == "Actual size" ? PrintScaling::ActualSize : PrintScaling::ScaleTo);
    }

    // File ▸ Print… on an opened file, answered in the real dialog: its
    // "Image" tab, then "Print to File (PDF)". Each row: the file, the
    // choice in the tab, the page's orientation and the picture's
    // resolution on paper.
    void print_dialog_prints_the_file_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("printed_ppi");
        // The size the ink must have, centred on the page; empty where the
        // picture is a pattern.
        QTest::addColumn<QSizeF>("ink_inches");
        QTest::newRow("wide photo, actual size") << "wide.jpg" << "Actual size" << true << 150.0 << QSizeF(4, 2);
        QTest::newRow("tall picture without resolution, actual size")
            << "tall.png" << "Actual size" << false << 72.0 << QSizeF();
        QTest::newRow("tall picture, scaled") << "tall.png" << "Scale to" << false << 36.0 << QSizeF();
    }

    void print_dialog_prints_the_file() {
        if (!have_poppler()) QSKIP("pdfinfo, pdfimages or pdftoppm missing: install poppler-utils");
        QFETCH(QString, file);
        QFETCH(QString, choice);
        QFETCH(bool, landscape);
        QFETCH(double, printed_ppi);
        QFETCH(QSizeF, ink_inches);
        const QDir folder(dir_.path());
        QImage wide = ink_picture(600, 300);
        // 150 dpi: a 4 × 2 inch photo.
        wide.setDotsPerMeterX(qRound(150 / 0.0254));
        wide.setDotsPerMeterY(qRound(150 / 0.0254));
        QVERIFY(wide.save(folder.filePath("wide.jpg"), "JPEG", 95));
        fixtures::write_vips(folder.filePath("tall.png"), 200, 400, 3);
        const QString pdf = folder.filePath(QString("dialog-%1.pdf").arg(QTest::currentDataTag()));
        Quorvane window;
        open_in(window, folder.filePath(file));
        bool answered = false;
        modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
            QWidget* tab = open_tab(dialog, "Image");
            if (!tab || !choose_pdf_output(dialog, pdf)) {
                dialog->reject();
                return;
            }
            find_named<QRadioButton>(tab, choice)->click();
            tab->findChild<QSpinBox*>()->setValue(200);
            answered = true;
            press_print(dialog);
        });
        window.print_image();
        QVERIFY(answered);
        const PdfInfo info = pdf_info(pdf);
        QCOMPARE(info.pages, 1);
        QCOMPARE(info.page_points.width() > info.page_points.height(), landscape);
        const QList<PdfImage> images = pdf_images(pdf);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].pixels, QSize(window.document.current_image->width(), window.document.current_image->height()));
        QVERIFY2(std::abs(images[0].x_ppi - printed_ppi) <= 1, qPrintable(QString::number(images[0].x_ppi)));
        if (!ink_inches.isEmpty()) {
            const QSizeF page = info.page_points / 72;
            const QRectF centred(QPointF((page.width() - ink_inches.width()) / 2, (page.height() - ink_inches.height()) / 2),
                                 ink_inches);
            const QRectF ink = ink_on(render_page(pdf));
            QVERIFY2(near(ink, centred, 1.5 * PIXEL_INCH), qPrintable(text_of(ink) + " on " + text_of(QRectF(QPointF(), page))));
        }
        QCOMPARE(window.status_bar->currentMessage(), QString("Printed %1").arg(file));
    }

    // The file "Print to File (PDF)" offers: the picture's name beside it,
    // or, for a picture without a file, "untitled.pdf" in the last folder.
    void print_file_is_named_after_the_picture_data() {
        QTest::addColumn<bool>("untitled");
        QTest::newRow("opened file") << false;
        QTest::newRow("untitled picture") << true;
    }

    void print_file_is_named_after_the_picture() {
        QFETCH(bool, untitled);
        const QDir folder(dir_.path());
        QVERIFY(folder.mkpath("pictures") && folder.mkpath("elsewhere"));
        const QString picture = folder.filePath("pictures/holiday.photo.png");
        fixtures::write_vips(picture, 40, 30, 3);
        Quorvane window;
        window.last_directory = folder.filePath("elsewhere");
        if (untitled) {
            window.document.current_image = raster_from_qimage(fixtures::pattern(40, 30));
        } else {
            open_in(window, picture);
        }
        QString offered;
        modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
            offered = offered_file(dialog);
            dialog->reject();
        });
        window.print_image();
        QCOMPARE(offered, untitled ? folder.filePath("elsewhere/untitled.pdf") : folder.filePath("pictures/holiday.photo.pdf"));
    }

    // The folder printed into is where the next untitled picture's PDF
    // goes, in this run and the next.
    void folder_printed_into_is_remembered() {
        if (!have_poppler()) QSKIP("pdfinfo, pdfimages or pdftoppm missing: install poppler-utils");
        const QDir folder(dir_.path());
        QVERIFY(folder.mkpath("start") && folder.mkpath("printed"));
        const QString pdf = folder.filePath("printed/chosen.pdf");
        QString second_offer;
        {
            Quorvane window;
            window.show();
            window.last_directory = folder.filePath("start");
            window.document.current_image = raster_from_qimage(fixtures::pattern(40, 30));
            modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
                if (!choose_pdf_output(dialog, pdf)) {
                    dialog->reject();
                    return;
                }
                press_print(dialog);
            });
            window.print_image();
            QCOMPARE(pdf_info(pdf).pages, 1);
            QCOMPARE(window.last_directory, folder.filePath("printed"));
            modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
                second_offer = offered_file(dialog);
                dialog->reject();
            });
            window.print_image();
            QCOMPARE(second_offer, folder.filePath("printed/untitled.pdf"));
            window.document.has_unsaved_changes = false;
            window.close();
        }
        Quorvane next_run;
        QCOMPARE(next_run.last_directory, folder.filePath("printed"));
    }

    // The "Image" tab is in front and open when the dialog comes up, with
    // no "Options >>" to press first.
    void image_tab_shows_at_once() {
        const QDir folder(dir_.path());
        fixtures::write_vips(folder.filePath("tabs.png"), 40, 30, 3);
        Quorvane window;
        open_in(window, folder.filePath("tabs.png"));
        bool tab_shown = false;
        bool choices_shown = false;
        modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
            for (PrintOptionsTab* tab : dialog->findChildren<PrintOptionsTab*>()) {
                tab_shown = tab->isVisible() && !tab->visibleRegion().isEmpty();
                QRadioButton* fit = find_named<QRadioButton>(tab, "Fit to page");
                choices_shown = fit && fit->isVisible() && !fit->visibleRegion().isEmpty();
            }
            dialog->reject();
        });
        window.print_image();
        QVERIFY(tab_shown);
        QVERIFY(choices_shown);
    }

    // A file of pages prints the page shown unless the dialog's print
    // range says otherwise: all of them, one a page, or a range. Each row:
    // the pages stepped through before printing, the range's radio button
    // (empty: as the dialog offers it), the range, and the frames printed.
    void pages_print_as_the_range_says_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("current page, as offered") << 2 << QString() << 0 << 0 << QList<int>{2};
        QTest::newRow("current page, first") << 0 << QString("printCurrentPage") << 0 << 0 << QList<int>{0};
        QTest::newRow("all pages") << 1 << QString("printAll") << 0 << 0 << QList<int>{0, 1, 2, 3};
        QTest::newRow("pages 2 to 3") << 0 << QString("printRange") << 2 << 3 << QList<int>{1, 2};
    }

    void pages_print_as_the_range_says() {
        if (!have_poppler()) QSKIP("pdfinfo, pdfimages or pdftoppm missing: install poppler-utils");
        QFETCH(int, steps);
        QFETCH(QString, choice);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, frames);
        const QDir folder(dir_.path());
        const QString tiff = folder.filePath("four pages.tif");
        write_grey_pages(tiff, 4);
        const QString pdf = folder.filePath(QString("range-%1.pdf").arg(QTest::currentDataTag()));
        Quorvane window;
        open_in(window, tiff);
        QCOMPARE(window.document.current_image->frame_count(), 4);
        for (int step = 0; step < steps; ++step) window.next_frame();
        QCOMPARE(window.shown_frame(), steps);
        bool offered_current = false;
        bool answered = false;
        modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
            QRadioButton* current = range_choice(dialog, "printCurrentPage");
            QRadioButton* all = range_choice(dialog, "printAll");
            // Offered: not hidden, though its tab is behind the "Image" tab.
            offered_current = current && !current->isHidden() && current->isChecked() && all && !all->isHidden();
            if (!choose_pdf_output(dialog, pdf)) {
                dialog->reject();
                return;
            }
            if (!choice.isEmpty()) {
                QRadioButton* button = range_choice(dialog, qPrintable(choice));
                if (!button || !button->isEnabled()) {
                    dialog->reject();
                    return;
                }
                button->click();
            }
            if (from > 0) {
                auto* first = dialog->findChild<QSpinBox*>("from");
                auto* last = dialog->findChild<QSpinBox*>("to");
                if (!first || !last) {
                    dialog->reject();
                    return;
                }
                last->setValue(to);
                first->setValue(from);
            }
            answered = true;
            press_print(dialog);
        });
        window.print_image();
        QVERIFY(offered_current);
        QVERIFY(answered);
        QCOMPARE(pdf_info(pdf).pages, int(frames.size()));
        const QList<PdfImage> images = pdf_images(pdf);
        QCOMPARE(images.size(), frames.size());
        for (qsizetype page = 0; page < frames.size(); ++page) {
            // Every pixel of the frame, fitted to its own page.
            QCOMPARE(images[page].pixels, QSize(60, 40));
            const QImage rendered = render_page(pdf, int(page) + 1);
            QVERIFY(!rendered.isNull());
            const int grey = qGray(rendered.pixel(rendered.width() / 2, rendered.height() / 2));
            QVERIFY2(std::abs(grey - page_grey(frames[page])) <= 6,
                     qPrintable(QString("page %1: grey %2").arg(page + 1).arg(grey)));
        }
    }

    // Transparent pixels print as white paper, with no mask in the file.
    void transparency_prints_over_white() {
        if (!have_poppler()) QSKIP("pdfinfo, pdfimages or pdftoppm missing: install poppler-utils");
        const QDir folder(dir_.path());
        QImage half(200, 100, QImage::Format_ARGB32);
        half.fill(Qt::transparent);
        QPainter(&half).fillRect(100, 0, 100, 100, INK);
        const QString path = folder.filePath("half.png");
        QVERIFY(half.save(path));
        Quorvane window;
        open_in(window, path);
        const QString pdf = folder.filePath("half.pdf");
        QPrinter printer(QPrinter::HighResolution);
        use_test_sheet(printer, pdf);
        print_picture(printer, printed_picture(*window.document.current_image), Resolution{100, 100},
                      PrintPlacement{PrintScaling::ActualSize, 100});
        const QList<PdfImage> images = pdf_images(pdf);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].type, QString("image"));
        // 2 × 1 in centred at (3, 4.5): only its right half is ink.
        const QRectF ink = ink_on(render_page(pdf));
        QVERIFY2(near(ink, QRectF(4, 4.5, 1, 1), 1.5 * PIXEL_INCH), qPrintable(text_of(ink)));
    }

    // The folder of the chosen file is gone by the time the page is
    // written: the error box says why.
    void failed_print_is_reported() {
        const QDir folder(dir_.path());
        fixtures::write_vips(folder.filePath("small.png"), 40, 30, 3);
        QVERIFY(folder.mkpath("going"));
        const QString pdf = folder.filePath("going/out.pdf");
        Quorvane window;
        open_in(window, folder.filePath("small.png"));
        modal::on_next_of<QPrintDialog>([&](QPrintDialog* dialog) {
            if (!choose_pdf_output(dialog, pdf)) {
                dialog->reject();
                return;
            }
            press_print(dialog);
            QDir(folder.filePath("going")).removeRecursively();
        });
        const auto box = modal::answer_message_box(QMessageBox::Ok);
        window.print_image();
        QVERIFY(box->seen);
        QCOMPARE(box->title, QString("Error"));
        QCOMPARE(box->icon, QMessageBox::Critical);
        QVERIFY2(box->text.startsWith("Failed to print:\ncannot write "), qPrintable(box->text));
    }

    // The preview lays out one page, turned to the picture's shape.
    void preview_shows_one_page_in_the_pictures_orientation() {
        const QDir folder(dir_.path());
        fixtures::write_vips(folder.filePath("preview.png"), 300, 100, 3);
        Quorvane window;
        open_in(window, folder.filePath("preview.png"));
        int pages = 0;
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        modal::on_next_of<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                preview->updatePreview();
                pages = preview->pageCount();
                orientation = preview->orientation();
            }
            dialog->reject();
        });
        window.print_preview();
        QCOMPARE(pages, 1);
        QCOMPARE(orientation, QPageLayout::Landscape);
    }

    void print_without_an_image_warns() {
        Quorvane window;
        const auto box = modal::answer_message_box(QMessageBox::Ok);
        window.print_image();
        QVERIFY(box->seen);
        QCOMPARE(box->text, QString("No image loaded"));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(PrintTest)
#include "test_print.moc"
