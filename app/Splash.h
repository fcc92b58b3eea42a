#pragma once

#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <memory>
#include <optional>

// The splash shown while the program starts.

// The splash picture. With `splash_file` (a picture the user put beside the
// program): that picture fitted into 800 × 600, or an 800 × 600 dark one
// when it cannot be decoded, with the program's name at the top and the
// maker's name 50 to 100 pixels above the bottom. Without: an 800 × 600
// dark picture with the name at the top, a skull drawn in text in the middle
// and the maker's name in the bottom 50 pixels. Throws std::runtime_error
// when no picture can be made.
QPixmap compose_splash_pixmap(const std::optional<QString>& splash_file);

// A splash screen that stays on top, on the picture made from `splash_file`;
// nullptr after writing "Splash error: {error}" to standard output when the
// picture cannot be made.
std::unique_ptr<QSplashScreen> create_splash(const std::optional<QString>& splash_file);

// The same for "splash.png" in the program's folder, when it exists.
std::unique_ptr<QSplashScreen> create_splash();

// Shows `splash` and steps it through the start-up messages, letting each
// one paint and stay up 0.3 s.
void show_splash_progress(QSplashScreen& splash);
