// The display conversions: every mode as packed 8-bit RGB for the screen,
// alpha over white and CMYK through its profile, and the RGB32 display
// bitmap holding exactly the same values.

#include "imaging/DisplayConversion.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/PixelFixtures.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <vips/vips8>

namespace {

using fixtures::display_pixel;
using fixtures::save_vips;
using fixtures::solid;

}  // namespace

class PixelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void display_conversion_of_rgba() {
        QImage source(4, 1, QImage::Format_RGBA8888);
        source.setPixelColor(0, 0, QColor(10, 200, 30, 0));     // transparent
        source.setPixelColor(1, 0, QColor(10, 200, 30, 255));   // opaque
        source.setPixelColor(2, 0, QColor(255, 0, 0, 128));     // half-transparent red
        source.setPixelColor(3, 0, QColor(0, 0, 255, 255));
        const RasterImage image = raster_from_qimage(source);
        QCOMPARE(image.mode(), QStringLiteral("RGBA"));
        const QImage shown = to_display_rgb(image);
        QCOMPARE(shown.format(), QImage::Format_RGB888);
        QCOMPARE(shown.bytesPerLine(), 4 * 3);
        QCOMPARE(QColor(shown.pixel(0, 0)), QColor(255, 255, 255));
        QCOMPARE(QColor(shown.pixel(1, 0)), QColor(10, 200, 30));
        const QColor pink = shown.pixelColor(2, 0);
        QCOMPARE(pink.red(), 255);
        QVERIFY(qAbs(pink.green() - 127) <= 1 && qAbs(pink.blue() - 127) <= 1);
        QCOMPARE(QColor(shown.pixel(3, 0)), QColor(0, 0, 255));
        QCOMPARE(image.mode(), QStringLiteral("RGBA"));  // the image itself is untouched
    }

    void display_conversion_of_other_modes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("tolerance");

        save_vips(solid(5, 3, {90, 0}, VIPS_INTERPRETATION_B_W), dir_.filePath("la-clear.png"));
        QTest::newRow("LA drops alpha") << "la-clear.png" << QColor(90, 90, 90) << 0;
        save_vips(solid(5, 3, {140}, VIPS_INTERPRETATION_B_W), dir_.filePath("grey.png"));
        QTest::newRow("L as grey") << "grey.png" << QColor(140, 140, 140) << 0;
        save_vips(solid(5, 3, {100, 150, 200}, VIPS_INTERPRETATION_sRGB), dir_.filePath("rgb.png"));
        QTest::newRow("RGB as it is") << "rgb.png" << QColor(100, 150, 200) << 0;
        // Half of full scale stays half: scaled, not clamped.
        save_vips(solid(5, 3, {32768}, VIPS_INTERPRETATION_GREY16, VIPS_FORMAT_USHORT), dir_.filePath("g16.png"));
        QTest::newRow("16-bit grey scaled") << "g16.png" << QColor(128, 128, 128) << 2;
        save_vips(solid(5, 3, {65535, 32768, 0}, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT),
                  dir_.filePath("rgb16.png"));
        QTest::newRow("16-bit rgb scaled") << "rgb16.png" << QColor(255, 128, 0) << 2;
        // No ink at all is paper white through the CMYK profile.
        save_vips(solid(5, 3, {0, 0, 0, 0}, VIPS_INTERPRETATION_CMYK), dir_.filePath("paper.tif"));
        QTest::newRow("CMYK paper") << "paper.tif" << QColor(255, 255, 255) << 6;
    }

    void display_conversion_of_other_modes() {
        QFETCH(QString, name);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);
        const QColor shown(display_pixel(decode_image(dir_.filePath(name)), 2, 1));
        QVERIFY2(qAbs(shown.red() - expected.red()) <= tolerance && qAbs(shown.green() - expected.green()) <= tolerance &&
                     qAbs(shown.blue() - expected.blue()) <= tolerance,
                 qPrintable(shown.name() + QStringLiteral(" vs ") + expected.name()));
    }

    // The bitmap the pixmap adopts holds exactly the values of the packed
    // RGB conversion, for every mode, in RGB32's layout with every pixel
    // opaque; odd widths and a picture of many tiles catch a wrong stride
    // or band order.
    void display_bitmap_in_rgb32_matches_packed_rgb_data() {
        QTest::addColumn<QString>("name");
        fixtures::write_qimage(dir_.filePath("d-rgb.png"), fixtures::pattern(7, 5), "png");
        QTest::newRow("RGB") << "d-rgb.png";
        fixtures::write_qimage(dir_.filePath("d-rgba.png"), fixtures::pattern(9, 4, QImage::Format_ARGB32), "png");
        QTest::newRow("RGBA over white") << "d-rgba.png";
        fixtures::write_qimage(dir_.filePath("d-grey.png"), fixtures::pattern(5, 3, QImage::Format_Grayscale8), "png");
        QTest::newRow("L") << "d-grey.png";
        save_vips(solid(5, 3, {90, 40}, VIPS_INTERPRETATION_B_W), dir_.filePath("d-la.png"));
        QTest::newRow("LA") << "d-la.png";
        save_vips(solid(6, 3, {65535, 32768, 0}, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT),
                  dir_.filePath("d-rgb16.png"));
        QTest::newRow("RGB;16") << "d-rgb16.png";
        save_vips(solid(5, 3, {255, 0, 0, 0}, VIPS_INTERPRETATION_CMYK), dir_.filePath("d-cmyk.tif"));
        QTest::newRow("CMYK") << "d-cmyk.tif";
        fixtures::write_qimage(dir_.filePath("d-large.png"), fixtures::pattern(1001, 613, QImage::Format_ARGB32), "png");
        QTest::newRow("many tiles") << "d-large.png";
    }

    void display_bitmap_in_rgb32_matches_packed_rgb() {
        QFETCH(QString, name);
        const RasterImage image = decode_image(dir_.filePath(name));
        const QImage packed = to_display_rgb(image);
        const QImage shown = to_display_rgb32(image);
        QCOMPARE(shown.format(), QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(image.width(), image.height()));
        QCOMPARE(shown.bytesPerLine(), qsizetype(image.width()) * 4);
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                if (row[x] != (0xff000000u | packed.pixel(x, y))) ++wrong;
            }
        }
        QCOMPARE(wrong, 0);
    }

    void cmyk_ink_goes_through_the_profile() {
        // Full cyan ink is a blue-green, not the naive inversion (0, 255, 255).
        save_vips(solid(5, 3, {255, 0, 0, 0}, VIPS_INTERPRETATION_CMYK), dir_.filePath("cyan.tif"));
        const QColor cyan(display_pixel(decode_image(dir_.filePath("cyan.tif"))));
        QVERIFY2(cyan.red() < 80 && cyan.green() > 120 && cyan.blue() > 180, qPrintable(cyan.name()));
        QVERIFY2(cyan.green() < 250, qPrintable(cyan.name()));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(PixelsTest)
#include "test_pixels.moc"
