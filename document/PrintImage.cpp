// File ▸ Print… and Print Preview…: the picture on paper (or in a PDF file),
// placed as the "Image" tab of the print dialog says.

#include "app/Quorvane.h"
#include "document/BusyIndicator.h"
#include "document/PlainMessageBox.h"
#include "document/PrintOptionsTab.h"
#include "document/PrintPage.h"
#include "imaging/AvailableMemory.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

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

// The print dialog keeps its tabs folded away behind its "Options >>"
// button, where the "Image" tab would go unseen; they are opened before it
// shows, with that tab in front. Qt has no call for it: the dialog's own
// button is pressed (the one of its buttons that neither prints nor
// cancels), so that the button and the tabs agree, and the dialog is
// sized again to hold them.
void open_print_options(QPrintDialog& dialog, QWidget* tab) {
    for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>(Qt::FindDirectChildrenOnly)) {
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::ResetRole) button->click();
        }
    }
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        if (tabs->indexOf(tab) >= 0) tabs->setCurrentWidget(tab);
    }
    dialog.adjustSize();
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
    // What "Print to File (PDF)" offers. The dialog still starts at the
    // system's printer when there is one, and takes the name along.
    printer.setOutputFileName(suggested_print_file(document.current_file_path, last_directory));
    const Resolution dpi = document.current_image->dpi().value_or(Resolution{});
    const QSize pixels(document.current_image->width(), document.current_image->height());
    auto* tab = new PrintOptionsTab(pixels, dpi, printable_inches(printer), _print_placement);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    // The dialog takes the tab as its own.
    dialog.setOptionTabs({tab});
    // A file of several frames or pages prints the one shown unless the
    // dialog is told to print them all or a range of them.
    const int frame_count = document.current_image->frame_count();
    dialog.setMinMax(1, frame_count);
    dialog.setFromTo(1, frame_count);
    if (frame_count > 1) {
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
        dialog.setPrintRange(QAbstractPrintDialog::CurrentPage);
    }
    open_print_options(dialog, tab);
    if (dialog.exec() != QDialog::Accepted) return;
    _print_placement = tab->get_placement();
    // The next print of a picture without a file, and the file dialogs,
    // start in the folder printed into.
    if (!printer.outputFileName().isEmpty()) last_directory = QFileInfo(printer.outputFileName()).absolutePath();
    const QList<int> frames = frames_to_print(printer, frame_count, shown_frame());
    // The whole picture is converted and handed over: long for a large one.
    BusyIndicator busy(status_bar, QStringLiteral("Printing %1...").arg(printer.docName()));
    try {
        if (frames.isEmpty()) throw ImagingError(tr("no page of the picture is in the range chosen"));
        const RasterImage image = *document.current_image;
        print_pictures(
            printer, int(frames.size()),
            [&](int page) {
                // One frame's bitmap at a time.
                const RasterImage frame = frame_count > 1 ? image.frame(frames[page]) : image;
                require_memory_to_print(frame);
                return printed_picture(frame);
            },
            dpi, _print_placement);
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
