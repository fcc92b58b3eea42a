// File ▸ Show in Folder: the file manager, at the document's file.

#include "app/Quorvane.h"
#include "document/FileManager.h"
#include "document/PlainMessageBox.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>

void Quorvane::_create_show_in_folder_action(QMenu* file) {
    auto* action = new QAction(QStringLiteral("Show in &Folder"), this);
    connect(action, &QAction::triggered, this, [this] { show_in_folder(); });
    file->addAction(action);
}

void Quorvane::show_in_folder() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { show_in_folder(); });
    if (!passage) return;
    if (!_has_file_to_work_on()) return;
    const QString path = *document.current_file_path;
    if (show_in_file_manager(path)) return;
    // Without a file manager on the bus the folder opens, the file not
    // selected in it.
    if (!QDesktopServices::openUrl(folder_url(path))) {
        plain_critical(this, QStringLiteral("Error"),
                       QStringLiteral("Failed to show %1 in its folder").arg(QFileInfo(path).fileName()));
    }
}
