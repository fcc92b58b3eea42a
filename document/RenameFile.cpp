// File ▸ Rename: the document's file gets a new name in its folder, and
// the document goes with it: title, summary, place among the folder's
// pictures, the recent list. Nothing is ever written over.

#include "app/Quorvane.h"
#include "app/RecentFiles.h"
#include "document/PlainMessageBox.h"
#include "document/RenameDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QStatusBar>

namespace {

// Why `name` cannot name a file in a folder; empty when it can.
QString refusal_of(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("The name cannot be empty");
    if (name.contains(QLatin1Char('/'))) return QStringLiteral("A name cannot contain \"/\"");
    return QString();
}

}  // namespace

void Quorvane::_create_rename_action(QMenu* file) {
    auto* action = new QAction(QStringLiteral("Re&name…"), this);
    action->setShortcut(QKeySequence(Qt::Key_F2));
    connect(action, &QAction::triggered, this, [this] { rename_file(); });
    file->addAction(action);
}

void Quorvane::rename_file() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { rename_file(); });
    if (!passage) return;
    if (!_has_file_to_work_on()) return;
    const QFileInfo old_file(*document.current_file_path);
    const QDir folder = old_file.absoluteDir();
    // A name already taken is only a slip: the dialog comes back with what
    // was typed, for the user to change it or give up.
    QString typed = old_file.fileName();
    QString name;
    for (;;) {
        RenameDialog dialog(typed, this);
        if (dialog.exec() != QDialog::Accepted) return;
        typed = dialog.get_name();
        name = typed;
        if (name == old_file.fileName()) return;
        if (const QString refusal = refusal_of(name); !refusal.isEmpty()) {
            plain_warning(this, QStringLiteral("Rename"), refusal);
            return;
        }

        const auto [new_base, new_extension] = RenameDialog::split_extension(name);
        const QString old_extension = RenameDialog::split_extension(old_file.fileName()).second;
        if (new_extension.compare(old_extension, Qt::CaseInsensitive) != 0) {
            // The type is in the content, not the name: a new extension only
            // makes other programs misread the file, unless that is the point.
            const QString old_shown = old_extension.isEmpty() ? QStringLiteral("no extension") : old_extension;
            const QString new_shown = new_extension.isEmpty() ? QStringLiteral("no extension") : new_extension;
            const auto answer = plain_question(
                this, QStringLiteral("Rename"),
                QStringLiteral("Keep the extension %1?\n%2 changes it to %3; the picture itself stays as it is.")
                    .arg(old_shown, name, new_shown),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            if (answer == QMessageBox::Cancel) return;
            if (answer == QMessageBox::Yes) name = new_base + old_extension;
            if (name == old_file.fileName()) return;
        }
        if (!QFileInfo::exists(folder.filePath(name))) break;
        plain_warning(this, QStringLiteral("Rename"), QStringLiteral("%1 already exists").arg(name));
    }
    const QString new_path = folder.filePath(name);
    QFile file(old_file.filePath());
    // rename() never replaces a file that appeared since the check.
    if (!file.rename(new_path)) {
        plain_critical(this, QStringLiteral("Error"),
                       QStringLiteral("Failed to rename %1:\n%2").arg(old_file.fileName(), file.errorString()));
        return;
    }
    rename_recent_file(old_file.filePath(), new_path);
    document.current_file_path = new_path;
    document.changed();
    update_status();
    status_bar->showMessage(QStringLiteral("Renamed to %1").arg(name), 3000);
}
