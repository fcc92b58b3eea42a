#include "imaging/AtomicWrite.h"

#include "imaging/ImagingError.h"

#include <QFileInfo>
#include <QSaveFile>

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    const QString name = QFileInfo(path).fileName();
    // QSaveFile writes "<name>.XXXXXX" beside the target, copies an existing
    // target's permissions onto it, and renames it over the target in
    // commit(); without commit() it removes the temporary file. The direct
    // write fallback stays off: in a folder we cannot create files in, a
    // save must fail rather than overwrite the target in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ImagingError(QStringLiteral("cannot write %1: %2").arg(name, file.errorString()));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw ImagingError(QStringLiteral("cannot write %1: %2").arg(name, error));
    }
    // commit() flushes, so a full disk is reported here too.
    if (!file.commit()) {
        throw ImagingError(QStringLiteral("cannot write %1: %2").arg(name, file.errorString()));
    }
}
