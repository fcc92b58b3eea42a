// How the window runs its file dialogs: large enough for their columns, and
// at the size the user last gave one.

#include "app/Quorvane.h"
#include "app/WindowPlacement.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace {

// Name, size, type and date all show whole at this size; Qt's own dialog
// opens at about 624 × 420 and cuts them short.
const QSize FILE_DIALOG_SIZE(900, 560);

}  // namespace

QString Quorvane::_ask_for_file(QFileDialog& dialog) {
    const QSize wanted = _file_dialog_size.isValid() ? _file_dialog_size : FILE_DIALOG_SIZE;
    const QRect available = screen()->availableGeometry();
    // The dialog centres itself on the window when it shows; only its size
    // has to leave room on the screen.
    dialog.resize(fit_window_geometry(QRect(available.topLeft(), wanted), window_frame_margins(dialog),
                                      dialog.minimumSize(), available)
                      .size());
    // Qt's dialog sizes its detail columns for sample texts ("128.88 GB",
    // "mp3Folder") narrower than what it shows here; each column takes the
    // width of its contents, and the name the rest.
    if (auto* details = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Whatever the user made of it, cancelled or not, is the size for next time.
    _file_dialog_size = dialog.size();
    return accepted ? dialog.selectedFiles().value(0) : QString();
}
