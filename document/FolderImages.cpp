#include "document/FolderImages.h"

#include "imaging/ReadableExtensions.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace {

// Qt's C locale compares code points and ignores the numeric mode, and a
// session under LANG=C (or C.UTF-8) still wants "c9" before "c10"; such a
// session sorts as the common English collation does.
QLocale collation_locale() {
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

// Natural order of file names, then the exact name for two that differ
// only in case, so that every name has one place.
class NaturalOrder {
public:
    NaturalOrder() : collator_(collation_locale()) {
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    bool operator()(const QString& name_a, const QString& name_b) const {
        const int order = collator_.compare(name_a, name_b);
        return order != 0 ? order < 0 : name_a < name_b;
    }

private:
    QCollator collator_;
};

}  // namespace

QStringList folder_images(const QString& folder) {
    const QDir directory(folder);
    QStringList names;
    for (const QString& name : directory.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (READABLE_EXTENSIONS.contains(QFileInfo(name).suffix().toLower())) names << name;
    }
    std::sort(names.begin(), names.end(), NaturalOrder());
    QStringList images;
    for (const QString& name : names) images << directory.absoluteFilePath(name);
    return images;
}

QStringList images_beyond(const QStringList& images, const QString& path, bool forward) {
    const NaturalOrder before;
    const QString current = QFileInfo(path).fileName();
    QStringList beyond;
    for (const QString& image : images) {
        const QString name = QFileInfo(image).fileName();
        if (forward ? before(current, name) : before(name, current)) beyond << image;
    }
    if (!forward) std::reverse(beyond.begin(), beyond.end());
    return beyond;
}
