#include "app/RecentFiles.h"

#include "app/ProgramSettings.h"

#include <QFileInfo>

namespace {

const QString RECENT_KEY = QStringLiteral("files/recent");

// One spelling per file, whatever way it was reached.
QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

void store(const QStringList& files) { program_settings().setValue(RECENT_KEY, files); }

}  // namespace

QStringList with_recent_file(QStringList files, const QString& path) {
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MAX_RECENT_FILES) files.removeLast();
    return files;
}

QStringList recent_files() {
    // Whatever a damaged or hand-edited file holds, the menu gets paths.
    QStringList files;
    for (const QString& path : program_settings().value(RECENT_KEY).toStringList()) {
        if (!path.isEmpty() && !files.contains(path) && files.size() < MAX_RECENT_FILES) files.append(path);
    }
    return files;
}

void remember_recent_file(const QString& path) { store(with_recent_file(recent_files(), absolute(path))); }

void forget_recent_file(const QString& path) {
    QStringList files = recent_files();
    if (files.removeAll(absolute(path)) > 0) store(files);
}

void rename_recent_file(const QString& old_path, const QString& new_path) {
    QStringList files = recent_files();
    if (!files.contains(absolute(old_path))) return;
    // The new name may be listed already, from a file that was there once.
    files.removeAll(absolute(new_path));
    files.replace(files.indexOf(absolute(old_path)), absolute(new_path));
    store(files);
}

void clear_recent_files() { program_settings().remove(RECENT_KEY); }
