#pragma once

#include <QString>
#include <QWidget>
#include <QWindow>

// The title as the window system shows it: windowTitle() with Qt's "[*]"
// placeholder turned into the modified mark or dropped. Creates the
// window's platform window if it has none yet.
inline QString shown_title(const QWidget& window) {
    window.winId();
    return window.windowHandle()->title();
}
