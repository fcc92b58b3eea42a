// View ▸ Next Image and Previous Image: the neighbouring file of the
// current one's folder, opened as File ▸ Open opens a file.

#include "app/Quorvane.h"
#include "document/FolderImages.h"

#include <QFileInfo>
#include <QStatusBar>

void Quorvane::next_image() { _step_in_folder(true); }

void Quorvane::previous_image() { _step_in_folder(false); }

void Quorvane::_step_in_folder(bool forward) {
    if (_refuse_while_busy()) return;
    if (!current_image || !current_file_path) return;
    const QString at_end =
        forward ? QStringLiteral("No next image in this folder") : QStringLiteral("No previous image in this folder");
    // Read again at every step: files come and go while the user looks.
    const QStringList candidates =
        images_beyond(folder_images(QFileInfo(*current_file_path).absolutePath()), *current_file_path, forward);
    if (candidates.isEmpty()) {
        status_bar->showMessage(at_end, 3000);
        return;
    }
    if (!_may_discard_changes()) return;
    // The user did not pick a file that fails: no error box for it, the
    // step goes on past it and says so once it has landed.
    std::optional<QString> skipped;
    for (const QString& path : candidates) {
        const std::optional<QString> failure = _open_file(path, false);
        if (!failure) {
            if (skipped) status_bar->showMessage(*skipped, 5000);
            return;
        }
        if (!skipped) skipped = QStringLiteral("Skipped %1: %2").arg(QFileInfo(path).fileName(), *failure);
    }
    // Every candidate failed: the document is as it was; say why the first did.
    status_bar->showMessage(*skipped, 5000);
}
