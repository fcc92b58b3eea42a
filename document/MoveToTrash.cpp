// File ▸ Move to Trash: the document's file into the desktop's trash, from
// where the user can bring it back, so nothing is asked first unless edits
// are unsaved; then the folder's next picture takes its place.

#include "app/Quorvane.h"
#include "app/RecentFiles.h"
#include "document/FolderImages.h"
#include "document/PlainMessageBox.h"
#include "document/TrashFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QStatusBar>

namespace {

constexpr int TRASH_MESSAGE_MS = 5000;

}  // namespace

void Quorvane::_create_trash_action(QMenu* file) {
    auto* action = new QAction(QStringLiteral("Move to &Trash"), this);
    action->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(action, &QAction::triggered, this, [this] { move_to_trash(); });
    file->addAction(action);
}

bool Quorvane::_has_file_to_work_on() {
    // A file still opening is worked on once it is in.
    if (!_await_full_picture()) return false;
    if (!document.current_image) {
        _warn_no_image();
        return false;
    }
    if (!document.current_file_path) {
        status_bar->showMessage(QStringLiteral("%1 has no file yet").arg(document.untitled_name), 3000);
        return false;
    }
    return true;
}

void Quorvane::move_to_trash() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { move_to_trash(); });
    if (!passage) return;
    if (!_has_file_to_work_on()) return;
    if (!_may_discard_changes()) return;
    const QString path = *document.current_file_path;
    const QString name = QFileInfo(path).fileName();
    // Where to go next is read before the file leaves the folder.
    const QStringList images = folder_images(QFileInfo(path).absolutePath());
    const QStringList candidates = images_beyond(images, path, true) + images_beyond(images, path, false);

    QString message = QStringLiteral("Moved %1 to the trash").arg(name);
    if (!trash_file(path)) {
        // A file system without a trash (a removable drive, a network
        // share): the only way to remove the file is for good.
        const auto answer =
            plain_question(this, QStringLiteral("Move to Trash"),
                           QStringLiteral("Delete %1 permanently? It cannot be restored.").arg(name),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        QFile file(path);
        if (!file.remove()) {
            plain_critical(this, QStringLiteral("Error"),
                           QStringLiteral("Failed to delete %1:\n%2").arg(name, file.errorString()));
            return;
        }
        message = QStringLiteral("Deleted %1").arg(name);
    }
    forget_recent_file(path);
    _show_another_of_folder(candidates);
    status_bar->showMessage(message, TRASH_MESSAGE_MS);
}

void Quorvane::_show_another_of_folder(const QStringList& candidates) {
    // The file is gone, and the user accepted losing the edits before it
    // went: nothing of it stays, whatever becomes of the next open (a
    // cancel, or a full picture that fails after its first view, finds the
    // empty view to come back to, never the gone file under its old name).
    _close_document();
    for (const QString& candidate : candidates) {
        if (!_open_file(candidate, false)) return;
    }
}
