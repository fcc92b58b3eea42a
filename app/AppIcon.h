#pragma once

#include <QIcon>
#include <QList>

// The sizes the icon is rendered at for the desktop's hicolor theme; the
// window carries the same pictures.
inline const QList<int> APP_ICON_SIZES = {16, 32, 48, 64, 128, 256};

// The program's icon for its windows (title bar, task switcher, About box),
// the same pictures the desktop shows in its menus.
QIcon application_icon();
