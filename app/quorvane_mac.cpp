/*
 * Starts the program: sets up the application and its dark style, shows a splash while the main
 * window is built, then opens any image named on the command line and runs the event loop.
 */
#include "app/CommandLine.h"
#include "app/DarkPalette.h"
#include "app/Quorvane.h"
#include "app/Splash.h"
#include "imaging/formats/AtomicWrite.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before QApplication, whose platform plugin may start threads of its own.
    note_process_umask();
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);
    apply_dark_application_style();
    QApplication::setDesktopFileName(APP_ID);

    const std::unique_ptr<QSplashScreen> splash = create_splash();
    if (splash) show_splash_progress(*splash);

    Quorvane window;
    window.show();
    // The splash goes once the window is up, before the command-line image starts loading.
    if (splash) splash->finish(&window);
    open_command_line_image(window, QApplication::arguments());
    return app.exec();
}
