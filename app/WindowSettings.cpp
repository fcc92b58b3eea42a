// The window as the user left it: its place and size, whether it was
// maximized, and the folder the file dialogs start in. Full screen is a
// way of looking at one picture and is not carried into the next run.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString MAXIMIZED_KEY = QStringLiteral("window/maximized");
const QString LAST_DIRECTORY_KEY = QStringLiteral("files/last_directory");

// The screen the window would come up on: the one under its centre. A
// window remembered on a screen that is gone, or placed by a damaged file
// where no screen is, has none and takes the first placement instead.
QScreen* screen_holding(const QRect& geometry) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(geometry.center())) return screen;
    }
    return nullptr;
}

}  // namespace

void Quorvane::_restore_window_settings() {
    QSettings settings = program_settings();
    const QRect geometry = settings.value(GEOMETRY_KEY).toRect();
    if (geometry.isValid() && !geometry.isEmpty()) {
        if (QScreen* screen = screen_holding(geometry)) {
            // The first show fits it into that screen's free area, which
            // may have shrunk since.
            setScreen(screen);
            setGeometry(geometry);
        }
    }
    if (settings.value(MAXIMIZED_KEY, false).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
    const QString directory = settings.value(LAST_DIRECTORY_KEY).toString();
    if (!directory.isEmpty() && QFileInfo(directory).isDir()) last_directory = directory;
}

void Quorvane::_remember_window_settings() {
    QSettings settings = program_settings();
    // The size to come back to from maximized or full screen, not the
    // screen-filling one.
    settings.setValue(GEOMETRY_KEY, normalGeometry());
    settings.setValue(MAXIMIZED_KEY, bool(windowState() & Qt::WindowMaximized));
    settings.setValue(LAST_DIRECTORY_KEY, last_directory);
}
