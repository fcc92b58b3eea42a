// The splash picture, composed without showing anything, and the splash
// phase's messages.

#include "app/AppInfo.h"
#include "app/Quorvane.h"
#include "app/Splash.h"
#include "support/Fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Near-white pixels: the text drawn on the picture (anti-aliased edges
// aside). The pictures under test have no light pixels of their own.
bool is_text(QRgb pixel) { return qRed(pixel) > 160 && qGreen(pixel) > 160 && qBlue(pixel) > 160; }

int text_pixels(const QImage& image, QRect region) {
    // Clipping first keeps pixel() inside the image when a band runs past an edge, as the band
    // below the maker's name does in splash_file_is_fitted, which is a whole picture's height
    // tall.
    region &= image.rect();
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) count += is_text(image.pixel(x, y));
    }
    return count;
}

// The rows [first, last] that hold text.
std::pair<int, int> text_rows(const QImage& image) {
    // Both stay -1 when no row holds text, so a caller gets {-1, -1} for an image without text.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (text_pixels(image, QRect(0, y, image.width(), 1)) > 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Alternating black and dark blue columns: smooth scaling blends them.
QImage stripes(int width, int height) {
    // Even columns are dark blue and odd ones black, so any blue strictly between 0 and 120 can
    // only come from blending.
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) image.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(0, 0, 120));
    }
    return image;
}

// TOP_BAND covers rows 40 to 100 across the full width. SKULL_REGION covers columns 240 to 569 and
// rows 225 to 409.
const QRect TOP_BAND(0, 40, 800, 61);
const QRect SKULL_REGION(240, 225, 330, 185);

}  // namespace

class SplashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void drawn_splash_without_a_file() {
        // With no file, the picture is the 800 × 600 dark background with its text drawn on it.
        const QImage image = compose_splash_pixmap(std::nullopt).toImage();
        QCOMPARE(image.size(), QSize(800, 600));
        QCOMPARE(QColor(image.pixel(5, 5)), QColor(20, 20, 20));
        QCOMPARE(QColor(image.pixel(795, 300)), QColor(20, 20, 20));
        QVERIFY(text_pixels(image, TOP_BAND) > 200);
        QVERIFY(text_pixels(image, SKULL_REGION) > 100);
        QVERIFY(text_pixels(image, QRect(0, 550, 800, 50)) > 50);
        // Nothing between the bands, and the skull's lines start at x = 250.
        QCOMPARE(text_pixels(image, QRect(0, 0, 800, 40)), 0);
        // Rows 101 to 224 lie between the top band and the skull. Rows 411 to 549 lie between the
        // skull and the bottom band.
        QCOMPARE(text_pixels(image, QRect(0, 101, 800, 124)), 0);
        QCOMPARE(text_pixels(image, QRect(0, 411, 800, 139)), 0);
        QCOMPARE(text_pixels(image, QRect(0, 225, 250, 185)), 0);
        // Seven skull lines 25 pixels apart: text near each baseline.
        for (int line = 0; line < 7; ++line) {
            QVERIFY2(text_pixels(image, QRect(250, 250 + 25 * line - 18, 320, 25)) > 0, qPrintable(QString::number(line)));
        }
    }

    void splash_file_is_fitted_data() {
        QTest::addColumn<QSize>("file_size");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<int>("maker_top");  // the band the maker's name is centred in
        // In every row, maker_top is the expected height less 100. For example, 1600 × 900 is
        // halved to 800 × 450, so the maker's band starts at 350; 400 × 300 is doubled to 800 ×
        // 600.
        QTest::addRow("1600x900") << QSize(1600, 900) << QSize(800, 450) << 350;
        QTest::addRow("800x600") << QSize(800, 600) << QSize(800, 600) << 500;
        QTest::addRow("400x300") << QSize(400, 300) << QSize(800, 600) << 500;
        QTest::addRow("300x600") << QSize(300, 600) << QSize(300, 600) << 500;
        QTest::addRow("2000x3000") << QSize(2000, 3000) << QSize(400, 600) << 500;
    }

    void splash_file_is_fitted() {
        QFETCH(QSize, file_size);
        QFETCH(QSize, expected);
        QFETCH(int, maker_top);
        // The data tag names the file, so each row writes and reads a picture of its own.
        const QString path = dir_.filePath(QStringLiteral("splash-%1.png").arg(QTest::currentDataTag()));
        fixtures::write_qimage(path, filled(file_size.width(), file_size.height(), QColor(0, 0, 128)), "png");
        const QImage image = compose_splash_pixmap(path).toImage();
        QCOMPARE(image.size(), expected);
        // The file's navy at the corner shows that the file, not the dark background, fills the
        // picture.
        QCOMPARE(QColor(image.pixel(2, 2)), QColor(0, 0, 128));
        const int height = expected.height();
        QVERIFY(text_pixels(image, QRect(0, 40, expected.width(), 61)) > 100);
        QVERIFY(text_pixels(image, QRect(0, maker_top, expected.width(), 51)) > 30);
        // There is no text between the top band and the maker's band, nor anywhere below the
        // maker's band.
        QCOMPARE(text_pixels(image, QRect(0, 101, expected.width(), maker_top - 101)), 0);
        QCOMPARE(text_pixels(image, QRect(0, maker_top + 51, expected.width(), height)), 0);
    }

    void exact_size_is_used_unscaled_and_others_smoothly() {
        const QString exact = dir_.filePath("exact.png");
        fixtures::write_qimage(exact, stripes(800, 600), "png");
        const QImage unscaled = compose_splash_pixmap(exact).toImage();
        // The expected stripes are converted to the grab's format, because QImage equality also
        // compares formats.
        QCOMPARE(unscaled.copy(0, 200, 800, 200), stripes(800, 200).convertToFormat(unscaled.format()));

        const QString small = dir_.filePath("small.png");
        fixtures::write_qimage(small, stripes(400, 300), "png");
        const QImage enlarged = compose_splash_pixmap(small).toImage();
        QCOMPARE(enlarged.size(), QSize(800, 600));
        // Smooth scaling blends neighbouring columns; nearest-pixel scaling
        // would only repeat them.
        int blended = 0;
        for (int x = 100; x < 700; ++x) {
            const int blue = qBlue(enlarged.pixel(x, 300));
            // A repeated stripe keeps blue at 0 or 120, so each column counted here is a blend of
            // its neighbours.
            blended += blue > 10 && blue < 110;
        }
        QVERIFY2(blended > 100, qPrintable(QString::number(blended)));
    }

    void corrupt_file_gives_the_dark_picture_with_both_names() {
        const QString path = dir_.filePath("corrupt.png");
        // The length is passed so the whole literal is written: a PNG signature followed by a body
        // that is no image, so the file fails to load.
        fixtures::write_bytes(path, QByteArray("\x89PNG\r\n\x1a\nthis is no picture", 26));
        const QImage image = compose_splash_pixmap(path).toImage();
        QCOMPARE(image.size(), QSize(800, 600));
        QCOMPARE(QColor(image.pixel(5, 5)), QColor(20, 20, 20));
        QVERIFY(text_pixels(image, TOP_BAND) > 200);
        QVERIFY(text_pixels(image, QRect(0, 500, 800, 51)) > 50);
        // A file that fails to load gives the dark background without the skull lines.
        QCOMPARE(text_pixels(image, QRect(0, 101, 800, 399)), 0);  // no skull
        QCOMPARE(text_pixels(image, QRect(0, 551, 800, 49)), 0);
        // Rows are searched in the bottom 150 rows only, so adding 450 turns them back into
        // picture rows; the maker's text must lie in rows 500 to 550.
        const auto [first, last] = text_rows(image.copy(0, 450, 800, 150));
        QVERIFY(first + 450 >= 500);
        QVERIFY(last + 450 <= 550);
    }

    void splash_screen_stays_on_top() {
        const std::unique_ptr<QSplashScreen> splash = create_splash(std::nullopt);
        QVERIFY(splash);
        QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(splash->pixmap().size(), QSize(800, 600));
        // The splash screen shows exactly the picture that compose_splash_pixmap makes.
        QCOMPARE(splash->pixmap().toImage(), compose_splash_pixmap(std::nullopt).toImage());
    }

    void progress_messages_then_finish_on_the_window() {
        const std::unique_ptr<QSplashScreen> splash = create_splash(std::nullopt);
        // The spy is attached before the progress starts, so all three messages are recorded.
        QSignalSpy messages(splash.get(), &QSplashScreen::messageChanged);
        show_splash_progress(*splash);
        QVERIFY(splash->isVisible());
        // Each message starts with seven line breaks.
        const QString breaks(7, QLatin1Char('\n'));
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(0).at(0).toString(), breaks + QStringLiteral("Initializing..."));
        QCOMPARE(messages.at(1).at(0).toString(), breaks + QStringLiteral("Loading components..."));
        QCOMPARE(messages.at(2).at(0).toString(), breaks + QStringLiteral("Almost ready..."));

        Quorvane window;
        window.show();
        splash->finish(&window);
        // finish hides the splash once the window is shown, which need not happen at once, so the
        // check retries until it holds.
        QTRY_VERIFY(!splash->isVisible());
        QVERIFY(window.isVisible());
    }

private:
    // dir_ is one temporary folder shared by every test; each test writes its files under a name
    // of its own.
    QTemporaryDir dir_;
};

QTEST_MAIN(SplashTest)
#include "test_splash.moc"
