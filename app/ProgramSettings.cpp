#include "app/ProgramSettings.h"

#include "app/AppInfo.h"

#include <QFile>
#include <QFileInfo>

namespace {

QSettings open_settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, ORG_NAME, APP_NAME); }

// A file QSettings cannot parse still yields the keys before the damage,
// and the damaged rest is written back at every change, so the file would
// stay damaged for good; one it cannot read is never written again. Either
// is dropped: its choices read as the defaults, and the next change writes
// a sound file in its place.
void drop_unusable_file() {
    QString path;
    bool unusable = false;
    {
        const QSettings probe = open_settings();
        path = probe.fileName();
        const QFileInfo file(path);
        unusable = file.isFile() && (!file.isReadable() || probe.status() == QSettings::FormatError);
    }
    if (unusable) QFile::remove(path);
}

}  // namespace

QSettings program_settings() {
    drop_unusable_file();
    return open_settings();
}
