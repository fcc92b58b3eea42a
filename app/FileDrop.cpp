// Dropping an image file on the main window opens it as File ▸ Open does.

#include "app/FileDrop.h"

#include "app/Quorvane.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

std::optional<QString> dropped_image_path(const QMimeData& data) {
    if (!data.hasUrls()) return std::nullopt;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) continue;
        return path;
    }
    return std::nullopt;
}

namespace {

// Accepts `event` as a copy, or else as a link, but never as a move: a
// drag source told that its file was moved may delete its copy, and
// opening a file takes nothing away from it.
bool accept_without_moving(QDropEvent& event) {
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            event.accept();
            return true;
        }
    }
    return false;
}

}  // namespace

void Quorvane::dragEnterEvent(QDragEnterEvent* event) {
    if (dropped_image_path(*event->mimeData()) && accept_without_moving(*event)) return;
    event->ignore();
}

void Quorvane::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = dropped_image_path(*event->mimeData());
    if (!path || !accept_without_moving(*event)) {
        event->ignore();
        return;
    }
    // Open once the drop has been answered: the application the file came
    // from waits for that answer, and decoding or an error box would keep
    // it waiting.
    QMetaObject::invokeMethod(
        this, [this, file = *path] { open_image_file(file); }, Qt::QueuedConnection);
}
