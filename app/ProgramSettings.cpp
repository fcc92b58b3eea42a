#include "app/ProgramSettings.h"

#include "app/AppInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <mutex>

namespace {

QSettings open_settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, ORG_NAME, APP_NAME); }

// Settings that hold nothing and keep nothing: every key reads as its
// default, and a change is never written anywhere.
bool read_nothing(QIODevice&, QSettings::SettingsMap&) { return true; }
bool write_nothing(QIODevice&, const QSettings::SettingsMap&) { return false; }

QSettings::Format defaults_only() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("defaults"), read_nothing, write_nothing);
    return format;
}

// Bytes QSettings never writes: a NUL, or text that is not UTF-8. It reads
// such a file as holding few keys or none, and writes those over it at the
// next change.
bool holds_foreign_bytes(const QByteArray& bytes) {
    if (bytes.contains('\0')) return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(bytes);
    return utf8.hasError();
}

// Whether the settings file that `probe` has just opened, readable, is
// damaged. QSettings keeps what it parsed of a file and parses it again
// only once its size or time changes, and only that parse reports the
// damage; so each version of the file is judged once, on the probe that
// parsed it, and the verdict remembered. A version QSettings wrote itself
// it does not parse again, and rightly reads as sound.
bool is_damaged(const QSettings& probe, const QFileInfo& file) {
    static std::mutex mutex;
    static qint64 judged_size = -1;
    static QDateTime judged_modified;
    static bool damaged = false;
    const std::lock_guard<std::mutex> lock(mutex);
    const qint64 size = file.size();
    const QDateTime modified = file.lastModified();
    if (size == judged_size && modified == judged_modified) return damaged;
    QFile bytes(file.filePath());
    damaged = probe.status() == QSettings::FormatError || !bytes.open(QIODevice::ReadOnly) ||
              holds_foreign_bytes(bytes.readAll());
    judged_size = size;
    judged_modified = modified;
    return damaged;
}

// A file QSettings cannot parse still yields the keys before the damage,
// and every change would write that part back over the whole; one it
// cannot read it would replace at the next change where the folder lets
// it. Either may be the user's to mend or a newer program's, and is left
// as it is: the program runs on its defaults instead.
bool unusable(const QSettings& probe) {
    const QFileInfo file(probe.fileName());
    if (!file.isFile()) return false;
    return !file.isReadable() || is_damaged(probe, file);
}

}  // namespace

QSettings program_settings() {
    QString path;
    bool usable = true;
    {
        const QSettings probe = open_settings();
        path = probe.fileName();
        usable = !unusable(probe);
    }
    if (usable) return open_settings();
    // A name of its own beside the file, where nothing is ever written: the
    // settings QSettings keeps for the real file's name would give back the
    // keys it parsed.
    return QSettings(path + QStringLiteral(".defaults"), defaults_only());
}
