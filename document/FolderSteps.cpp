// View ▸ Next Image and Previous Image: the neighbouring file of the
// current one's folder, opened as File ▸ Open opens a file; First Image and
// Last Image: the folder's ends.

#include "app/Quorvane.h"
#include "document/FolderImages.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>
#include <utility>

void Quorvane::next_image() { _step_in_folder(true); }

void Quorvane::previous_image() { _step_in_folder(false); }

void Quorvane::first_image() { _step_in_folder(false, true); }

void Quorvane::last_image() { _step_in_folder(true, true); }

void Quorvane::_create_folder_end_actions(QMenu* view) {
    auto* first = new QAction(QStringLiteral("F&irst Image"), this);
    first->setShortcut(QKeySequence(Qt::Key_Home));
    connect(first, &QAction::triggered, this, [this] { first_image(); });
    view->addAction(first);
    auto* last = new QAction(QStringLiteral("&Last Image"), this);
    last->setShortcut(QKeySequence(Qt::Key_End));
    connect(last, &QAction::triggered, this, [this] { last_image(); });
    view->addAction(last);
}

void Quorvane::_step_in_folder(bool forward, bool to_end) {
    const auto passage =
        _pass(CommandGate::Kind::replace, [this, forward, to_end] { _step_in_folder(forward, to_end); });
    if (!passage) return;
    // The step goes on from a file that gave way to it, or from one still
    // opening, which then gives way.
    const std::optional<QString> given_way = std::exchange(_given_way_path, std::nullopt);
    const std::optional<QString> opening = given_way ? given_way : _first_view_path();
    if (!opening && (!document.current_image || !document.current_file_path)) return;
    const QString from = opening.value_or(document.current_file_path.value_or(QString()));
    const QString at_end =
        forward ? QStringLiteral("No next image in this folder") : QStringLiteral("No previous image in this folder");
    // Read again at every step: files come and go while the user looks.
    QStringList candidates = images_beyond(folder_images(QFileInfo(from).absolutePath()), from, forward);
    // To the end the farthest comes first; a file there that fails gives
    // way to the one nearer.
    if (to_end) std::reverse(candidates.begin(), candidates.end());
    if (candidates.isEmpty()) {
        status_bar->showMessage(at_end, 3000);
        return;
    }
    if (!_may_replace_document()) return;
    _last_step_forward = forward;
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
