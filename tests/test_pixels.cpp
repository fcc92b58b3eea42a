// The display conversions: every mode as packed 8-bit RGB for the screen,
// alpha over white and CMYK through its profile, and the RGB32 display
// bitmap holding exactly the same values.

#include "imaging/DisplayConversion.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/QtImageBridge.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"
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

using Samples = QList<double>;

// Two pixels side by side, one sample list each, in `format` and
// `interpretation`.
RasterImage two_pixels(const Samples& left, const Samples& right, VipsInterpretation interpretation,
                       VipsBandFormat format) {
    // Each band is built as a ramp over x: xyz(2, 1)[0] is the x coordinate, 0 for the left pixel
    // and 1 for the right one. So x * (right - left) + left lands exactly on the left sample at x
    // = 0 and the right sample at x = 1. For example, left 0 and right 255 give 0 and 255.
    ensure_vips_started();
    std::vector<vips::VImage> bands;
    for (qsizetype band = 0; band < left.size(); ++band) {
        const vips::VImage x = vips::VImage::xyz(2, 1)[0];
        // The ramp is computed at full precision and only then cast to the row's band format, so
        // samples such as 65535 or 0.5 reach the image unrounded.
        bands.push_back(x * (right[band] - left[band]) + left[band]);
    }
    return adopt_pixels(
        vips::VImage::bandjoin(bands).cast(format).copy(vips::VImage::option()->set("interpretation", interpretation)));
}

// Compares only red, green and blue, each within the tolerance; alpha is ignored because the
// packed display image has none.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class PixelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every data function writes its fixture files into dir_, so without a valid directory none of
    // the cases can run.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void display_conversion_of_rgba() {
        QImage source(4, 1, QImage::Format_RGBA8888);
        source.setPixelColor(0, 0, QColor(10, 200, 30, 0));     // transparent
        source.setPixelColor(1, 0, QColor(10, 200, 30, 255));   // opaque
        // Alpha 128 of red over white keeps red at 255 and brings green and blue to about 255 * (1
        // - 128/255) = 127, hence the check against 127 within 1.
        source.setPixelColor(2, 0, QColor(255, 0, 0, 128));     // half-transparent red
        source.setPixelColor(3, 0, QColor(0, 0, 255, 255));
        const RasterImage image = raster_from_qimage(source);
        QCOMPARE(image.mode(), QStringLiteral("RGBA"));
        const QImage shown = to_display_rgb(image);
        QCOMPARE(shown.format(), QImage::Format_RGB888);
        // Four pixels at three bytes each give 12 bytes, so the packed rows hold RGB with no alpha
        // byte.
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

        // The alpha here is 0, yet the expected colour is the grey itself: grey's alpha is dropped
        // rather than laid over white.
        save_vips(solid(5, 3, {90, 0}, VIPS_INTERPRETATION_B_W), dir_.filePath("la-clear.png"));
        QTest::newRow("LA drops alpha") << "la-clear.png" << QColor(90, 90, 90) << 0;
        save_vips(solid(5, 3, {140}, VIPS_INTERPRETATION_B_W), dir_.filePath("grey.png"));
        QTest::newRow("L as grey") << "grey.png" << QColor(140, 140, 140) << 0;
        save_vips(solid(5, 3, {100, 150, 200}, VIPS_INTERPRETATION_sRGB), dir_.filePath("rgb.png"));
        QTest::newRow("RGB as it is") << "rgb.png" << QColor(100, 150, 200) << 0;
        // Half of full scale stays half: scaled, not clamped.
        save_vips(solid(5, 3, {32768}, VIPS_INTERPRETATION_GREY16, VIPS_FORMAT_USHORT), dir_.filePath("g16.png"));
        // 32768 of 65535 is about 127.5 of 255, so the expected 128 allows 2 either way for
        // rounding.
        QTest::newRow("16-bit grey scaled") << "g16.png" << QColor(128, 128, 128) << 2;
        save_vips(solid(5, 3, {65535, 32768, 0}, VIPS_INTERPRETATION_RGB16, VIPS_FORMAT_USHORT),
                  dir_.filePath("rgb16.png"));
        // Each channel is scaled on its own: 65535 to 255, 32768 to about 128 and 0 to 0.
        QTest::newRow("16-bit rgb scaled") << "rgb16.png" << QColor(255, 128, 0) << 2;
        // No ink at all is paper white through the CMYK profile.
        save_vips(solid(5, 3, {0, 0, 0, 0}, VIPS_INTERPRETATION_CMYK), dir_.filePath("paper.tif"));
        // The profile round trip need not land exactly on 255, so no ink is allowed 6 below white.
        QTest::newRow("CMYK paper") << "paper.tif" << QColor(255, 255, 255) << 6;
    }

    void display_conversion_of_other_modes() {
        QFETCH(QString, name);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);
        // The fixtures are solid 5 by 3 pictures, so any pixel, here (2, 1), stands for all of
        // them.
        const QColor shown(display_pixel(decode_image(dir_.filePath(name)), 2, 1));
        QVERIFY2(qAbs(shown.red() - expected.red()) <= tolerance && qAbs(shown.green() - expected.green()) <= tolerance &&
                     qAbs(shown.blue() - expected.blue()) <= tolerance,
                 qPrintable(shown.name() + QStringLiteral(" vs ") + expected.name()));
    }

    // Every layout at every sample depth, a transparent (or first) pixel
    // beside an opaque (or second) one. Alpha is laid over white, except
    // grey's, which is dropped; a picture of more bands than colour and
    // alpha shows its first three as RGB, a 2-band one without alpha its
    // first as grey. Float colour is linear light (scRGB) with alpha 0-1.
    void display_conversion_of_every_layout_data() {
        QTest::addColumn<Samples>("left");
        QTest::addColumn<Samples>("right");
        QTest::addColumn<int>("interpretation");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QColor>("left_shown");
        QTest::addColumn<QColor>("right_shown");
        QTest::addColumn<int>("tolerance");
        const QColor white(255, 255, 255), red(255, 0, 0);
        // The columns are ints, so the enum values are stored as ints and cast back to their enums
        // when the row is run.
        const int srgb = VIPS_INTERPRETATION_sRGB, rgb16 = VIPS_INTERPRETATION_RGB16, linear = VIPS_INTERPRETATION_scRGB;
        const int bw = VIPS_INTERPRETATION_B_W, grey16 = VIPS_INTERPRETATION_GREY16, cmyk = VIPS_INTERPRETATION_CMYK;
        const int multiband = VIPS_INTERPRETATION_MULTIBAND;
        const int uchar = VIPS_FORMAT_UCHAR, ushort = VIPS_FORMAT_USHORT, uint = VIPS_FORMAT_UINT;
        const int single = VIPS_FORMAT_FLOAT, twice = VIPS_FORMAT_DOUBLE;

        QTest::newRow("RGBA") << Samples{0, 0, 0, 0} << Samples{255, 0, 0, 255} << srgb << uchar << "RGBA" << white
                              << red << 0;
        // 65535 is full scale at 16 bits, so the right pixel is pure red and the transparent left
        // one is white.
        QTest::newRow("RGBA;16") << Samples{0, 0, 0, 0} << Samples{65535, 0, 0, 65535} << rgb16 << ushort << "RGBA;16"
                                 << white << red << 0;
        // A 32-bit unsigned row under sRGB is expected to show 255 as full red, the same as 8-bit.
        QTest::newRow("RGBA;32") << Samples{0, 0, 0, 0} << Samples{255, 0, 0, 255} << srgb << uint << "RGBA;32" << white
                                 << red << 0;
        // In linear light 1.0 is full scale, and alpha runs 0 to 1, so 1 is opaque.
        QTest::newRow("RGBA;F") << Samples{0, 0, 0, 0} << Samples{1, 0, 0, 1} << linear << single << "RGBA;F" << white
                                << red << 0;
        QTest::newRow("RGBA;F 64-bit") << Samples{0, 0, 0, 0} << Samples{1, 0, 0, 1} << linear << twice << "RGBA;F"
                                       << white << red << 0;
        // Alpha 0.5 over white gives green and blue of 255 * 0.5 = 127.5, so 128 is expected
        // within 1 for rounding.
        QTest::newRow("RGBA;F half transparent") << Samples{1, 0, 0, 0.5} << Samples{0, 0, 1, 1} << linear << single
                                                 << "RGBA;F" << QColor(255, 128, 128) << QColor(0, 0, 255) << 1;
        // 32768 / 65535 is just above one half, so the result is the same pink as the float row.
        QTest::newRow("RGBA;16 half transparent")
            << Samples{65535, 0, 0, 32768} << Samples{0, 0, 65535, 65535} << rgb16 << ushort << "RGBA;16"
            << QColor(255, 128, 128) << QColor(0, 0, 255) << 1;
        // The left pixel's alpha is 0 but it still shows as grey 90, because grey's alpha is
        // dropped.
        QTest::newRow("LA") << Samples{90, 0} << Samples{200, 255} << bw << uchar << "LA" << QColor(90, 90, 90)
                            << QColor(200, 200, 200) << 0;
        // 257 is 65535 / 255, so 90 * 257 = 23130 scales back to exactly 90.
        QTest::newRow("LA;16") << Samples{90 * 257, 0} << Samples{200 * 257, 65535} << grey16 << ushort << "LA;16"
                               << QColor(90, 90, 90) << QColor(200, 200, 200) << 0;
        // The float grey samples are given on the 0-255 scale under B_W, and the expected colours
        // assume that scale.
        QTest::newRow("LA;F") << Samples{90, 0} << Samples{200, 255} << bw << single << "LA;F" << QColor(90, 90, 90)
                              << QColor(200, 200, 200) << 0;
        // Ink under a transparent pixel does not show; paper is white.
        QTest::newRow("CMYKA") << Samples{0, 0, 0, 255, 0} << Samples{0, 0, 0, 0, 255} << cmyk << uchar << "CMYKA"
                               << white << white << 6;
        // The left pixel has full black ink under alpha 0, and the right pixel is opaque with no
        // ink; both must come out paper white within the profile's tolerance of 6.
        QTest::newRow("CMYKA;16") << Samples{0, 0, 0, 65535, 0} << Samples{0, 0, 0, 0, 65535} << cmyk << ushort
                                  << "CMYKA;16" << white << white << 6;
        // The fourth band is 0 on the left, yet that pixel shows its colour and is not whitened,
        // so bands after the first three are not taken as alpha.
        QTest::newRow("5 bands") << Samples{10, 20, 30, 0, 0} << Samples{200, 100, 50, 255, 255} << srgb << uchar
                                 << "5-band" << QColor(10, 20, 30) << QColor(200, 100, 50) << 0;
        QTest::newRow("5 bands, 16-bit") << Samples{10 * 257, 20 * 257, 30 * 257, 0, 0}
                                         << Samples{200 * 257, 100 * 257, 50 * 257, 65535, 65535} << rgb16 << ushort
                                         << "5-band" << QColor(10, 20, 30) << QColor(200, 100, 50) << 0;
        // With no colour space at all, six bands still show their first three as RGB.
        QTest::newRow("6 bands of no colour space")
            << Samples{10, 20, 30, 0, 0, 0} << Samples{200, 100, 50, 255, 255, 255} << multiband << uchar << "6-band"
            << QColor(10, 20, 30) << QColor(200, 100, 50) << 0;
        // A 2-band picture of no colour space reports mode LA, yet its second band does not act as
        // alpha: the left pixel, with 0 there, keeps its grey.
        QTest::newRow("2 bands without alpha") << Samples{90, 0} << Samples{200, 255} << multiband << uchar << "LA"
                                               << QColor(90, 90, 90) << QColor(200, 200, 200) << 0;
        QTest::newRow("2 bands without alpha, 16-bit")
            << Samples{90 * 257, 0} << Samples{200 * 257, 65535} << multiband << ushort << "LA;16" << QColor(90, 90, 90)
            << QColor(200, 200, 200) << 0;
    }

    void display_conversion_of_every_layout() {
        QFETCH(Samples, left);
        QFETCH(Samples, right);
        QFETCH(int, interpretation);
        QFETCH(int, format);
        QFETCH(QString, mode);
        QFETCH(QColor, left_shown);
        QFETCH(QColor, right_shown);
        QFETCH(int, tolerance);
        // The stored ints are cast back to the libvips enums that two_pixels expects.
        const RasterImage image = two_pixels(left, right, VipsInterpretation(interpretation), VipsBandFormat(format));
        QCOMPARE(image.mode(), mode);
        const QImage packed = to_display_rgb(image);
        QCOMPARE(packed.size(), QSize(2, 1));
        // Two pixels at three bytes each; this also checks that the packed image has no alpha
        // byte.
        QCOMPARE(packed.bytesPerLine(), 2 * 3);
        // Both pixels are checked even after a mismatch, and the message names which x failed.
        for (const auto& [x, expected] : {std::pair{0, left_shown}, std::pair{1, right_shown}}) {
            const QColor shown = packed.pixelColor(x, 0);
            QVERIFY2(near(shown, expected, tolerance),
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(x).arg(shown.name(), expected.name())));
        }
        const QImage bitmap = to_display_rgb32(image);
        // QImage::pixel reports both formats as opaque ARGB, so the RGB32 bitmap must match the
        // packed conversion value for value.
        QCOMPARE(bitmap.pixel(0, 0), packed.pixel(0, 0));
        QCOMPARE(bitmap.pixel(1, 0), packed.pixel(1, 0));
        // Every band stays in the image.
        QCOMPARE(image.pixels().image.bands(), int(left.size()));
        QCOMPARE(image.mode(), mode);
    }

    // The bitmap the pixmap adopts holds exactly the values of the packed
    // RGB conversion, for every mode, in RGB32's layout with every pixel
    // opaque; odd widths and a picture of many tiles catch a wrong stride
    // or band order.
    void display_bitmap_in_rgb32_matches_packed_rgb_data() {
        QTest::addColumn<QString>("name");
        // The odd widths (7, 9 and 5) give rows whose packed length is not a multiple of four,
        // which shows up any wrong stride.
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
        // 1001 by 613 is large and uneven enough to cover a picture of many tiles.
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
        // RGB32 stores four bytes per pixel, so the expected stride is exactly width * 4 with no
        // padding.
        QCOMPARE(shown.bytesPerLine(), qsizetype(image.width()) * 4);
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            // The scanline is read as raw 32-bit words rather than through pixel(), so the stored
            // layout and the alpha byte are checked as they are in memory.
            const auto* row = reinterpret_cast<const quint32*>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                // pixel() on the packed RGB image already reports alpha 0xff, so the OR only
                // requires that every stored word has an opaque top byte as well.
                if (row[x] != (0xff000000u | packed.pixel(x, y))) ++wrong;
            }
        }
        // Mismatches are counted so that one comparison covers the whole picture instead of
        // failing at the first pixel.
        QCOMPARE(wrong, 0);
    }

    void cmyk_ink_goes_through_the_profile() {
        // Full cyan ink is a blue-green, not the naive inversion (0, 255, 255).
        save_vips(solid(5, 3, {255, 0, 0, 0}, VIPS_INTERPRETATION_CMYK), dir_.filePath("cyan.tif"));
        // The TIFF goes through decode_image like any other file, so the CMYK profile path used
        // for display is the one under test.
        const QColor cyan(display_pixel(decode_image(dir_.filePath("cyan.tif"))));
        // Low red with high green and blue is the blue-green expected of full cyan.
        QVERIFY2(cyan.red() < 80 && cyan.green() > 120 && cyan.blue() > 180, qPrintable(cyan.name()));
        // Green below 250 rules out the naive inversion, whose green would be 255.
        QVERIFY2(cyan.green() < 250, qPrintable(cyan.name()));
    }

private:
    // One directory is shared by every case, so the fixture file names differ from row to row and
    // from function to function.
    QTemporaryDir dir_;
};

// Runs without a GUI application object; the test only converts QImage data and never shows a
// widget.
QTEST_GUILESS_MAIN(PixelsTest)
#include "test_pixels.moc"
