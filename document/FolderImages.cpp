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

// Natural order, then the exact name for two that differ only in case, so
// that every name has one place.
class NaturalOrder {
public:
    NaturalOrder() : collator_(collation_locale()) {
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    bool operator()(const QString& a, const QString& b) const {
        const QString name_a = QFileInfo(a).fileName();
        const QString name_b = QFileInfo(b).fileName();
        const int order = collator_.compare(name_a, name_b);
        return order != 0 ? order < 0 : name_a < name_b;
    }

private:
    QCollator collator_;
};

}  // namespace

QStringList folder_images(const QString& folder) {
    QStringList images;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (READABLE_EXTENSIONS.contains(entry.suffix().toLower())) images << entry.absoluteFilePath();
    }
    std::sort(images.begin(), images.end(), NaturalOrder());
    return images;
}

QStringList images_beyond(const QStringList& images, const QString& path, bool forward) {
    const NaturalOrder before;
    const QString current = QFileInfo(path).absoluteFilePath();
    QStringList beyond;
    for (const QString& image : images) {
        if (forward ? before(current, image) : before(image, current)) beyond << image;
    }
    if (!forward) std::reverse(beyond.begin(), beyond.end());
    return beyond;
}
