// File ▸ Print… and Print Preview…: the picture on paper (or in a PDF file),
// placed as the "Image" tab of the print dialog says.

#include "app/Quorvane.h"
#include "document/BusyIndicator.h"
#include "document/PlainMessageBox.h"
#include "document/PrintOptionsTab.h"
#include "document/PrintPage.h"
#include "imaging/AvailableMemory.h"
#include "imaging/MemoryBudget.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>

namespace {

constexpr int CONFIRMATION_MS = 3000;

void show_print_failure(QWidget* parent, const QString& error) {
    plain_critical(parent, QStringLiteral("Error"), QStringLiteral("Failed to print:\n%1").arg(error));
}

// Refuses, before its bitmap is made, a picture that memory cannot print:
// the bitmap, and the printer's copy of its pixels (or the preview's) with
// that copy compressed beside it, about two bitmaps more.
void require_memory_to_print(const RasterImage& picture) {
    require_memory(3 * display_bitmap_bytes(picture.width(), picture.height()), available_memory_now(),
                   Quorvane::tr("print %1×%2 pixels").arg(picture.width()).arg(picture.height()));
}

}  // namespace

void Quorvane::_create_print_menu(QMenu* file) {
    auto* print = new QAction(QStringLiteral("&Print…"), this);
    print->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    connect(print, &QAction::triggered, this, [this] { print_image(); });
    file->addAction(print);
    auto* preview = new QAction(QStringLiteral("Print Pre&view…"), this);
    connect(preview, &QAction::triggered, this, [this] { print_preview(); });
    file->addAction(preview);
}

void Quorvane::_prepare_printer(QPrinter& printer) const {
    const Resolution dpi = document.current_image->dpi().value_or(Resolution{});
    const QSize pixels(document.current_image->width(), document.current_image->height());
    // The user's own choice in the dialog replaces this.
    printer.setPageOrientation(orientation_for(pixels, dpi));
    printer.setDocName(document.current_file_path ? QFileInfo(*document.current_file_path).fileName() : APP_NAME);
}

void Quorvane::print_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { print_image(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    // Before the dialog, so that its choices are not made for nothing, and
    // again once they are, as memory may have gone meanwhile.
    try {
        require_memory_to_print(_shown_image());
    } catch (const std::exception& error) {
        show_print_failure(this, QString::fromUtf8(error.what()));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    _prepare_printer(printer);
    const Resolution dpi = document.current_image->dpi().value_or(Resolution{});
    const QSize pixels(document.current_image->width(), document.current_image->height());
    auto* tab = new PrintOptionsTab(pixels, dpi, printable_inches(printer), _print_placement);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    // The dialog takes the tab as its own.
    dialog.setOptionTabs({tab});
    if (dialog.exec() != QDialog::Accepted) return;
    _print_placement = tab->get_placement();
    // The whole picture is converted and handed over: long for a large one.
    BusyIndicator busy(status_bar, QStringLiteral("Printing %1...").arg(printer.docName()));
    try {
        const RasterImage shown = _shown_image();
        require_memory_to_print(shown);
        print_picture(printer, printed_picture(shown), dpi, _print_placement);
    } catch (const std::exception& error) {
        busy.end();
        show_print_failure(this, QString::fromUtf8(error.what()));
        return;
    }
    busy.end();
    status_bar->showMessage(QStringLiteral("Printed %1").arg(printer.docName()), CONFIRMATION_MS);
}

void Quorvane::print_preview() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { print_preview(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    QImage picture;
    try {
        const RasterImage shown = _shown_image();
        require_memory_to_print(shown);
        picture = printed_picture(shown);
    } catch (const std::exception& error) {
        show_print_failure(this, QString::fromUtf8(error.what()));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    _prepare_printer(printer);
    const Resolution dpi = document.current_image->dpi().value_or(Resolution{});
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks again for every change of page, and once more when
    // its Print button sends the pages to the printer.
    std::optional<QString> failure;
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        try {
            print_picture(*target, picture, dpi, _print_placement);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    preview.exec();
    if (failure) show_print_failure(this, *failure);
}
