#include "app/AppIcon.h"

#include "app/AppInfo.h"

QIcon application_icon() {
    QIcon icon;
    // Rendered from data/icons at build time into the program's resources.
    for (int size : APP_ICON_SIZES) {
        icon.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(APP_ID), QSize(size, size));
    }
    return icon;
}
