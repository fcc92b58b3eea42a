/*
 * Builds the start-up splash. A picture found beside the program is scaled into 800 × 600; without
 * one, or when it cannot be decoded, a dark canvas of that size is used instead. The program's
 * name and the maker's name are painted over it, and a skull in fixed-pitch text is added only
 * when no file was given. create_splash wraps the picture in a stay-on-top splash screen and turns
 * any failure into a line on standard output and a null result. show_splash_progress then shows
 * that screen and steps through the start-up messages, letting each one paint before its pause.
 */
#include "app/Splash.h"

#include "app/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QStringList>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace {

constexpr int SPLASH_WIDTH = 800;
constexpr int SPLASH_HEIGHT = 600;
const QColor SPLASH_BACKGROUND(20, 20, 20);
const QString SPLASH_FONT = QStringLiteral("Courier");

// Each line keeps its trailing spaces so the lines stay the same width.
const QStringList SKULL = {
    QStringLiteral("        ___________      "),
    QStringLiteral("       /           \\    "),
    QStringLiteral("      |  O       O  |   "),
    QStringLiteral("      |      ^      |   "),
    QStringLiteral("      |   \\_____/   |   "),
    QStringLiteral("       \\_         _/    "),
    QStringLiteral("         |_______|      "),
};
// These are text baselines, not tops: the first line sits at y 250 and each later one 25 pixels
// lower, so the seven lines end at y 400.
constexpr int SKULL_LEFT = 250;
constexpr int SKULL_FIRST_BASELINE = 250;
constexpr int SKULL_LINE_SPACING = 25;

const QStringList PROGRESS_MESSAGES = {
    QStringLiteral("Initializing..."),
    QStringLiteral("Loading components..."),
    QStringLiteral("Almost ready..."),
};
constexpr auto MESSAGE_PAUSE = std::chrono::milliseconds(300);

QFont splash_font(int points, bool bold) {
    QFont font(SPLASH_FONT, points, bold ? QFont::Bold : QFont::Normal);
    // Where no Courier is installed, another fixed-pitch font keeps the
    // skull's lines aligned.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The pixmap's rectangle with its top and bottom edges moved to `top` and
// `bottom` (the last row inside).
QRect band(const QPixmap& pixmap, int top, int bottom) {
    QRect rect = pixmap.rect();
    // Each setter moves one edge and keeps the other, so band(pixmap, 40, 100) covers rows 40 to
    // 100 inclusive across the full width.
    rect.setTop(top);
    rect.setBottom(bottom);
    return rect;
}

QPixmap dark_canvas() {
    QPixmap pixmap(SPLASH_WIDTH, SPLASH_HEIGHT);
    pixmap.fill(SPLASH_BACKGROUND);
    return pixmap;
}

QPixmap fitted_picture(const QString& path) {
    const QPixmap pixmap(path);
    if (pixmap.isNull()) return dark_canvas();
    // An exact fit is kept as it is. Other sizes are fitted inside 800 × 600 keeping their shape
    // and are not padded, so a 1600 × 900 picture becomes 800 × 450.
    if (pixmap.size() == QSize(SPLASH_WIDTH, SPLASH_HEIGHT)) return pixmap;
    return pixmap.scaled(SPLASH_WIDTH, SPLASH_HEIGHT, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QPixmap compose_splash_pixmap(const std::optional<QString>& splash_file) {
    QPixmap pixmap = splash_file ? fitted_picture(*splash_file) : dark_canvas();
    // The bottom bands are measured from this height, which is below 600 for a picture scaled down
    // from a wider shape.
    const int height = pixmap.height();
    QPainter painter;
    // The thrown error reaches the catch in create_splash, which then returns nullptr instead of a
    // splash.
    if (!painter.begin(&pixmap)) throw std::runtime_error("cannot paint on the splash picture");
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(splash_font(38, true));
    painter.drawText(band(pixmap, 40, 100), Qt::AlignCenter, APP_NAME);
    // With a user's picture the maker's name sits in a band from 100 to 50 pixels above the
    // bottom; on the skull canvas it takes the last 50 pixels.
    if (splash_file) {
        painter.setFont(splash_font(14, true));
        painter.drawText(band(pixmap, height - 100, height - 50), Qt::AlignCenter, ORG_NAME);
    } else {
        painter.setFont(splash_font(14, false));
        for (int i = 0; i < SKULL.size(); ++i) {
            painter.drawText(QPoint(SKULL_LEFT, SKULL_FIRST_BASELINE + SKULL_LINE_SPACING * i), SKULL[i]);
        }
        painter.setFont(splash_font(14, true));
        painter.drawText(band(pixmap, height - 50, height), Qt::AlignCenter, ORG_NAME);
    }
    painter.end();
    return pixmap;
}

std::unique_ptr<QSplashScreen> create_splash(const std::optional<QString>& splash_file) {
    try {
        return std::make_unique<QSplashScreen>(compose_splash_pixmap(splash_file), Qt::WindowStaysOnTopHint);
    } catch (const std::exception& error) {
        std::cout << "Splash error: " << error.what() << std::endl;
        return nullptr;
    }
}

std::unique_ptr<QSplashScreen> create_splash() {
    // The picture is looked for beside the executable, not in the working directory.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("splash.png"));
    return create_splash(QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt);
}

void show_splash_progress(QSplashScreen& splash) {
    splash.show();
    for (const QString& message : PROGRESS_MESSAGES) {
        splash.showMessage(QString(7, QLatin1Char('\n')) + message, Qt::AlignBottom | Qt::AlignCenter, Qt::white);
        // Without processing events here, the blocking sleep below would keep the splash from
        // repainting with each message.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(MESSAGE_PAUSE);
    }
}
