// True colours: the display bitmap goes from the picture's own profile to
// the display's (sRGB when unknown) through lcms2, while the image keeps
// the file's numbers. Profiles are made here with lcms2 from primaries and
// curves. One case reads the monitor's profile from a real X server's root
// window (tests/CMakeLists.txt runs it under Xvfb); it skips elsewhere.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "document/PrintPage.h"
#include "editing/ConvertDialog.h"
#include "imaging/DisplayColour.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ShotMetadata.h"
#include "imaging/vips/ImageInspection.h"
#include "info/ImageInfoDialog.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <lcms2.h>
#include <memory>
#include <vips/vips8>
#include <xcb/xcb.h>

namespace {

// Deleter for lcms2 profile handles, so each Profile closes its handle when it goes out of scope,
// on every return path of the helpers below.
struct ProfileClose {
    void operator()(void* profile) const {
        if (profile) cmsCloseProfile(profile);
    }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// Colour spaces the tests build profiles for; QTest data columns carry them as int, and tests cast
// them back with Space(space).
enum class Space { srgb, prophoto, adobe, p3, grey22 };

// Stores `text` as the profile's description tag, which is the name that comes back later, e.g.
// "Display P3 (test)" in the information dialog; cmsWriteTag keeps its own copy, so the text block
// is freed at once.
void describe(void* profile, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// Builds a matrix-shaper RGB profile with one tone curve shared by all three channels. It takes
// ownership of `curve` and frees it once the profile is built, so callers hand in a freshly built
// curve and never free it themselves.
Profile rgb_profile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve* curve, const char* name) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    describe(profile.get(), name);
    return profile;
}

// sRGB's own curve, as lcms2's parametric type 4 writes it.
cmsToneCurve* srgb_curve() {
    // Parameters in lcms2's type-4 order: gamma, a, b, c and the breakpoint d; below d the curve
    // is linear with slope c, above it (aX + b) raised to the gamma.
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// Returns a new profile for `space`: sRGB is lcms2's built-in, the RGB spaces are built from white
// point, primaries and curve, and grey from D50 with a 2.2 gamma. Each call makes a fresh profile
// owned by the returned pointer.
Profile make_profile(Space space) {
    // White points as xyY with Y = 1; ProPhoto uses D50, Adobe RGB and Display P3 use D65.
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyY d50{0.3457, 0.3585, 1.0};
    switch (space) {
    case Space::srgb: return Profile(cmsCreate_sRGBProfile());
    case Space::prophoto:
        return rgb_profile(d50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                           cmsBuildGamma(nullptr, 1.8), "ProPhoto (test)");
    case Space::adobe:
        // 563 / 256 is 2.19921875, written into the profile as a single-exponent curve.
        return rgb_profile(d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                           cmsBuildGamma(nullptr, 563.0 / 256), "Adobe RGB (test)");
    case Space::p3:
        return rgb_profile(d65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, srgb_curve(),
                           "Display P3 (test)");
    case Space::grey22: {
        // The grey profile frees its own curve after the profile is built, the same way
        // rgb_profile does.
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
        cmsFreeToneCurve(curve);
        describe(profile.get(), "Grey 2.2 (test)");
        return profile;
    }
    }
    // Reached only for a value outside the enum; the caller then gets an empty Profile.
    return nullptr;
}

// Serialises a fresh profile in two calls: the first, with a null buffer, only reports the size;
// the second fills a buffer of exactly that size. write_picture embeds these bytes, and tests
// compare them byte for byte.
QByteArray profile_bytes(Space space) {
    const Profile profile = make_profile(space);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// An sRGB colour in `space`'s numbers (8-bit, or 16-bit when `sixteen`;
// one number for grey), as lcms2 converts it.
std::vector<double> srgb_into(Space space, std::array<unsigned char, 3> rgb, bool sixteen) {
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile target = make_profile(space);
    const bool grey = space == Space::grey22;
    // Output layout: grey gives one channel and RGB three; `sixteen` picks 16-bit samples, so
    // values range 0–65535 instead of 0–255.
    const cmsUInt32Number out = grey ? (sixteen ? TYPE_GRAY_16 : TYPE_GRAY_8) : (sixteen ? TYPE_RGB_16 : TYPE_RGB_8);
    // Input is always 8-bit sRGB. The flags are 0 here, so there is no black-point compensation,
    // unlike srgb_of and srgb_on.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb.get(), TYPE_RGB_8, target.get(), out, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Both buffers hold three samples; grey fills only the first.
    std::array<unsigned short, 3> wide{};
    std::array<unsigned char, 3> narrow{};
    if (sixteen) cmsDoTransform(transform, rgb.data(), wide.data(), 1);
    else cmsDoTransform(transform, rgb.data(), narrow.data(), 1);
    cmsDeleteTransform(transform);
    std::vector<double> values;
    // Copies one or three samples into doubles, ready for write_picture and for comparison with
    // pixel_samples.
    for (int band = 0; band < (grey ? 1 : 3); ++band) values.push_back(sixteen ? wide[band] : narrow[band]);
    return values;
}

// The sRGB numbers of `values` in `space`, as lcms2 converts them.
std::vector<double> srgb_of(Space space, const std::vector<double>& values) {
    // Converts the other way from srgb_into, but for 8-bit RGB only: it reads three numbers as
    // bytes, so grey or 16-bit values do not fit.
    const Profile source = make_profile(space);
    const Profile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    // static_cast truncates to bytes, so callers pass whole values in 0–255.
    const std::array<unsigned char, 3> numbers{static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]),
                                               static_cast<unsigned char>(values[2])};
    std::array<unsigned char, 3> converted{};
    cmsDoTransform(transform, numbers.data(), converted.data(), 1);
    cmsDeleteTransform(transform);
    return {double(converted[0]), double(converted[1]), double(converted[2])};
}

// What a display of `display`'s profile shows for sRGB `rgb`, exactly as
// lcms2 transforms it (relative colorimetric, black-point compensation).
QColor srgb_on(Space display, std::array<unsigned char, 3> rgb) {
    // Gives the expected on-screen colour when a display profile is set. Tests compare the
    // window's bitmap with it exactly, so the window's conversion must agree with this intent and
    // these flags.
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile target = make_profile(display);
    cmsHTRANSFORM transform = cmsCreateTransform(srgb.get(), TYPE_RGB_8, target.get(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::array<unsigned char, 3> shown{};
    cmsDoTransform(transform, rgb.data(), shown.data(), 1);
    cmsDeleteTransform(transform);
    return QColor(shown[0], shown[1], shown[2]);
}

// A 24 × 16 picture of one colour, `values` per pixel (and `alpha` when
// not negative), with `profile` embedded when not empty.
void write_picture(const QString& path, const std::vector<double>& values, bool sixteen, int alpha,
                   const QByteArray& profile, const char* options = "") {
    // Alpha is given on the 8-bit scale; for 16-bit pictures it becomes alpha × 257, so 200
    // becomes 51400 and 255 becomes 65535.
    std::vector<double> pixel = values;
    if (alpha >= 0) pixel.push_back(sixteen ? alpha * 257.0 : alpha);
    // A black image with one band per sample, plus a constant vector, gives every pixel the same
    // values; it is then cast to 8 or 16 bits.
    vips::VImage image = (vips::VImage::black(24, 16, vips::VImage::option()->set("bands", int(pixel.size()))) + pixel)
                             .cast(sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    // The band count of `values`, not of `pixel`, decides between grey and RGB, so an alpha band
    // does not change the interpretation.
    const bool grey = values.size() == 1;
    image = image.copy(vips::VImage::option()->set(
        "interpretation", grey ? (sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                               : (sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)));
    // The profile goes in as the ICC metadata blob, which libvips savers write into the file.
    if (!profile.isEmpty()) vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile.constData(), size_t(profile.size()));
    // `options` is appended to the file name in libvips's bracket syntax, e.g.
    // "[Q=100,subsample_mode=off]" for JPEG; an empty string keeps the saver's defaults.
    image.write_to_file((path + QString::fromLatin1(options)).toUtf8().constData());
}

// Reads the centre of the 24 × 16 test pictures from the bitmap the window shows, after display
// conversion, not from the decoded image.
QColor shown_colour(const Quorvane& window) { return window.document.current_pixmap.toImage().pixelColor(12, 8); }

// Compares red, green and blue within `tolerance` steps each; alpha is not compared.
bool near(const QColor& shown, const QColor& wanted, int tolerance) {
    return std::abs(shown.red() - wanted.red()) <= tolerance && std::abs(shown.green() - wanted.green()) <= tolerance &&
           std::abs(shown.blue() - wanted.blue()) <= tolerance;
}

// Formats a colour for the failure messages of QVERIFY2.
QString text_of(const QColor& colour) {
    return QStringLiteral("(%1, %2, %3, alpha %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// Finds an action in the View menu by its shown text. It returns nullptr when the menu or the
// action is missing, so callers check the result before use.
QAction* view_action(Quorvane& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (shown_text(menu->text()) != QLatin1String("View")) continue;
        for (QAction* action : menu->menu()->actions()) {
            if (shown_text(action->text()) == text) return action;
        }
    }
    return nullptr;
}

QString info_value(Quorvane& window, const QString& key) {
    // The pointer is shared so that the handler, which runs while the dialog is open, can write
    // the answer this function returns afterwards. The answer stays "(no such row)" when no label
    // matches.
    auto value = std::make_shared<QString>(QStringLiteral("(no such row)"));
    // The handler is registered before show_image_info opens the dialog, so it runs on that
    // dialog.
    modal::on_next_of<ImageInfoDialog>([value, key](ImageInfoDialog* dialog) {
        const auto* form = dialog->findChild<QFormLayout*>();
        // Walks the form's rows, matching the label text exactly (colon included), and reads the
        // label in the field column beside it.
        for (int row = 0; form && row < form->rowCount(); ++row) {
            const auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            if (label && label->text() == key) {
                *value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget())->text();
            }
        }
        // Accepting closes the modal dialog so show_image_info returns.
        dialog->accept();
    });
    window.show_image_info();
    return *value;
}

// The same test colour twice: as bytes for lcms2 transforms and as a QColor for comparisons.
const std::array<unsigned char, 3> BRICK{200, 60, 40};
const QColor BRICK_COLOUR(200, 60, 40);

}  // namespace

// Each test builds a Quorvane window, opens a picture written into dir_, and checks the centre
// pixel of the display bitmap against colours computed with lcms2 or libvips.
class ColourTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test writes its files into dir_, so a temporary folder that could not be created stops
    // the run here.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Runs after every test function: calls modal::cancel_pending and clears the "color" settings
    // group and the display colour, so a chosen profile or switched-off colour management does not
    // carry into the next test.
    void cleanup() {
        modal::cancel_pending();
        program_settings().remove(QStringLiteral("color"));
        set_display_colour(DisplayColour());
    }

    // Columns: file name, Space as int, 16-bit samples, alpha (−1 for no alpha band), and libvips
    // save options.
    void shows_the_colour_the_file_means_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("space");
        QTest::addColumn<bool>("sixteen");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<QString>("options");
        // Quality 100 with chroma subsampling off keeps JPEG loss to a couple of steps, which the
        // band check below allows for.
        const QString jpeg = QStringLiteral("[Q=100,subsample_mode=off]");
        QTest::newRow("ProPhoto PNG") << "prophoto.png" << int(Space::prophoto) << false << -1 << QString();
        QTest::newRow("Adobe RGB JPEG") << "adobe.jpg" << int(Space::adobe) << false << -1 << jpeg;
        QTest::newRow("Display P3 JPEG") << "p3.jpg" << int(Space::p3) << false << -1 << jpeg;
        QTest::newRow("ProPhoto 16-bit PNG") << "prophoto16.png" << int(Space::prophoto) << true << -1 << QString();
        QTest::newRow("Display P3 RGBA PNG, opaque") << "p3-opaque.png" << int(Space::p3) << false << 255 << QString();
        QTest::newRow("Display P3 RGBA PNG, half") << "p3-half.png" << int(Space::p3) << false << 128 << QString();
        QTest::newRow("Adobe RGB 16-bit RGBA PNG") << "adobe16a.png" << int(Space::adobe) << true << 200 << QString();
        QTest::newRow("grey gamma 2.2 PNG") << "grey.png" << int(Space::grey22) << false << -1 << QString();
        // Written with no profile at all, since Space::srgb embeds nothing below.
        QTest::newRow("untagged PNG") << "srgb.png" << int(Space::srgb) << false << -1 << QString();
    }

    // Through the real window: the file holds the sRGB colour converted
    // into its profile; the screen (sRGB here) shows that colour again,
    // and the image keeps the file's numbers.
    void shows_the_colour_the_file_means() {
        QFETCH(QString, name);
        QFETCH(int, space);
        QFETCH(bool, sixteen);
        QFETCH(int, alpha);
        QFETCH(QString, options);
        const Space profile_space = Space(space);
        const bool grey = profile_space == Space::grey22;
        // Grey uses an even dark grey, since a grey profile carries only one channel.
        const std::array<unsigned char, 3> colour = grey ? std::array<unsigned char, 3>{25, 25, 25} : BRICK;
        // The file's numbers: the colour converted from sRGB into the row's space, at 8 or 16
        // bits.
        const std::vector<double> values = srgb_into(profile_space, colour, sixteen);
        const QString path = dir_.filePath(name);
        write_picture(path, values, sixteen, alpha,
                      profile_space == Space::srgb ? QByteArray() : profile_bytes(profile_space),
                      options.toLatin1().constData());

        Quorvane window;
        open_in(window, path);
        QVERIFY(window.document.current_image);
        const QColor shown = shown_colour(window);
        const QColor wanted(colour[0], colour[1], colour[2]);
        // Half transparent: the premultiplied bitmap rounds its colour to
        // steps of 255 / alpha.
        const int tolerance = alpha > 0 && alpha < 255 ? 3 : 2;
        QVERIFY2(near(shown, wanted, tolerance), qPrintable(text_of(shown) + " for " + text_of(wanted)));
        QCOMPARE(shown.alpha(), alpha < 0 ? 255 : alpha);
        // The image itself keeps the file's numbers and its profile.
        const std::vector<double> samples = pixel_samples(*window.document.current_image);
        for (std::size_t band = 0; band < values.size(); ++band) {
            // Exact for PNG; JPEG may move each band by up to 2 steps, which is 2 × 257 = 514 for
            // 16-bit samples.
            QVERIFY(std::abs(samples[band] - values[band]) <= (options.isEmpty() ? 0 : 2 * (sixteen ? 257 : 1)));
        }
        // Only the untagged row is expected to have no embedded profile.
        QCOMPARE(embedded_icc_profile(*window.document.current_image).isEmpty(), profile_space == Space::srgb);
        // The status bar names the opened file first.
        QVERIFY(window.status_bar->currentMessage().startsWith(name));
    }

    // CMYK goes on through libvips's conversion, as it always has.
    void cmyk_is_shown_as_before() {
        const QString path = dir_.filePath("cmyk.jpg");
        vips::VImage cmyk = (vips::VImage::black(24, 16, vips::VImage::option()->set("bands", 4)) +
                             std::vector<double>{20, 150, 200, 30})
                                .cast(VIPS_FORMAT_UCHAR)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
        cmyk.write_to_file((path + QStringLiteral("[Q=100,subsample_mode=off]")).toUtf8().constData());
        // The expected colour comes from libvips itself: it uses the embedded profile when there
        // is one, otherwise the "cmyk" fallback, and converts to 8-bit sRGB. The window must match
        // it exactly.
        const vips::VImage expected =
            vips::VImage::new_from_file(path.toUtf8().constData())
                .icc_transform("srgb", vips::VImage::option()->set("embedded", true)->set("input_profile", "cmyk")->set("depth", 8));
        // Centre pixel of the 24 × 16 picture, the same one shown_colour reads.
        const std::vector<double> rgb = expected.getpoint(12, 8);

        Quorvane window;
        open_in(window, path);
        QCOMPARE(shown_colour(window), QColor(int(rgb[0]), int(rgb[1]), int(rgb[2])));
    }

    void damaged_profile_is_shown_as_srgb_data() {
        QTest::addColumn<QByteArray>("profile");
        // A valid ProPhoto profile with its signature overwritten, so only the header check can
        // reject it.
        QByteArray damaged = profile_bytes(Space::prophoto);
        damaged.replace(36, 4, "XXXX");  // the header's "acsp" signature
        QTest::newRow("damaged header") << damaged;
        // 200 identical bytes with no profile structure at all.
        QTest::newRow("not a profile") << QByteArray(200, '\x5a');
        // A well-formed profile whose colour space does not match the three-band pixels.
        QTest::newRow("grey profile on RGB pixels") << profile_bytes(Space::grey22);
    }

    void damaged_profile_is_shown_as_srgb() {
        QFETCH(QByteArray, profile);
        // TIFF keeps any profile as it is given; libvips's JPEG and PNG
        // writers leave out one they cannot read.
        const QString path = dir_.filePath(QStringLiteral("damaged.tif"));
        // The brick numbers are written directly, so showing them as sRGB gives BRICK_COLOUR
        // within 2 steps.
        write_picture(path, {200, 60, 40}, false, -1, profile);

        Quorvane window;
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QVERIFY(near(shown_colour(window), BRICK_COLOUR, 2));
        // The image keeps it, as the file has it.
        QCOMPARE(embedded_icc_profile(*window.document.current_image), profile);
        QCOMPARE(window.status_bar->currentMessage(),
                 QStringLiteral("damaged.tif: its colour profile cannot be used; shown as sRGB"));
    }

    // Off shows the file's numbers as if they were sRGB; the choice is
    // remembered.
    void colour_management_off_shows_the_files_numbers() {
        // ProPhoto numbers for brick: with management on the window shows brick, and with it off
        // these raw numbers.
        const std::vector<double> values = srgb_into(Space::prophoto, BRICK, false);
        const QString path = dir_.filePath(QStringLiteral("prophoto-off.png"));
        write_picture(path, values, false, -1, profile_bytes(Space::prophoto));
        const QColor raw = QColor(int(values[0]), int(values[1]), int(values[2]));
        // Guard: the raw numbers must be far from brick, or the on and off states could not be
        // told apart.
        QVERIFY(!near(raw, BRICK_COLOUR, 10));

        Quorvane window;
        open_in(window, path);
        QAction* management = view_action(window, QStringLiteral("Color Management"));
        // Colour management starts switched on, as a checkable View action.
        QVERIFY(management && management->isCheckable() && management->isChecked());
        QVERIFY(near(shown_colour(window), BRICK_COLOUR, 2));
        management->trigger();
        // Off: the bitmap holds the file's numbers exactly.
        QCOMPARE(shown_colour(window), raw);
        // The choice is stored at once under color/management.
        QCOMPARE(program_settings().value(QStringLiteral("color/management")).toBool(), false);
        {
            // A second window built from the stored settings starts with the action unchecked; it
            // is destroyed at the closing brace.
            Quorvane next_run;
            QVERIFY(!view_action(next_run, QStringLiteral("Color Management"))->isChecked());
        }
        // Triggering the action again switches management back on in the first window.
        management->trigger();
        QVERIFY(near(shown_colour(window), BRICK_COLOUR, 2));
        // Toggling colour management does not mark the document as modified.
        QVERIFY(!window.document.has_unsaved_changes);
    }

    // View ▸ Display Profile… overrides the monitor's; "Automatic" gives
    // detection back. The information dialog names the one in use.
    void chosen_display_profile_is_used() {
        const QString picture = dir_.filePath(QStringLiteral("plain.png"));
        write_picture(picture, {200, 60, 40}, false, -1, {});
        const QString icc = dir_.filePath(QStringLiteral("wide.icc"));
        QFile file(icc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profile_bytes(Space::p3));
        file.close();

        Quorvane window;
        open_in(window, picture);
        // With no display profile chosen, the sRGB file on an sRGB display shows its numbers
        // unchanged.
        QCOMPARE(shown_colour(window), BRICK_COLOUR);
        // The information dialog names the display profile by its description tag.
        QCOMPARE(info_value(window, QStringLiteral("Display Profile:")), QStringLiteral("sRGB IEC61966-2.1"));

        QAction* choose = view_action(window, QStringLiteral("Display Profile…"));
        QVERIFY(choose);
        // The file dialog answer is queued before the action opens the dialog.
        modal::answer_file_dialog(icc);
        choose->trigger();
        // Exact match with lcms2's own conversion into the P3 display profile.
        QCOMPARE(shown_colour(window), srgb_on(Space::p3, BRICK));
        QVERIFY(shown_colour(window) != BRICK_COLOUR);
        QCOMPARE(info_value(window, QStringLiteral("Display Profile:")), QStringLiteral("Display P3 (test)"));
        // The chosen path is remembered in settings.
        QCOMPARE(program_settings().value(QStringLiteral("color/display_profile")).toString(), icc);

        // The handler clicks any button labelled "Automatic" in the file dialog, which is expected
        // to clear the chosen profile.
        modal::on_next_of<QFileDialog>([](QFileDialog* dialog) {
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String("Automatic")) button->click();
            }
        });
        choose->trigger();
        QCOMPARE(shown_colour(window), BRICK_COLOUR);
        // Automatic is stored as an empty path.
        QCOMPARE(program_settings().value(QStringLiteral("color/display_profile")).toString(), QString());
    }

    // A Lab picture needs no profile: on a wide display it goes from Lab
    // itself, not through sRGB (which would clip this red).
    void lab_picture_on_a_wide_display() {
        // Written as float Lab into a TIFF with no profile.
        const std::array<double, 3> lab{50, 75, 50};
        const QString path = dir_.filePath(QStringLiteral("lab.tif"));
        (vips::VImage::black(24, 16, vips::VImage::option()->set("bands", 3)) + std::vector<double>(lab.begin(), lab.end()))
            .cast(VIPS_FORMAT_FLOAT)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_LAB))
            .write_to_file(path.toUtf8().constData());
        const QString icc = dir_.filePath(QStringLiteral("p3.icc"));
        QFile file(icc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profile_bytes(Space::p3));
        file.close();

        // Expected colour: lcms2's Lab v4 profile converted straight to the P3 profile, with the
        // same intent and black-point compensation as srgb_on.
        const Profile lab_profile(cmsCreateLab4Profile(nullptr));
        const Profile p3 = make_profile(Space::p3);
        cmsHTRANSFORM transform = cmsCreateTransform(lab_profile.get(), TYPE_Lab_DBL, p3.get(), TYPE_RGB_8,
                                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
        std::array<unsigned char, 3> rgb{};
        cmsDoTransform(transform, lab.data(), rgb.data(), 1);
        cmsDeleteTransform(transform);

        Quorvane window;
        // The display profile is set before opening, so the first bitmap is already converted for
        // it.
        window.set_display_profile_file(icc);
        open_in(window, path);
        QVERIFY(window.document.current_image);
        const QColor wanted(rgb[0], rgb[1], rgb[2]);
        // Allows one step per channel.
        QVERIFY2(near(shown_colour(window), wanted, 1), qPrintable(text_of(shown_colour(window)) + " for " + text_of(wanted)));
    }

    // The clipboard and the printer get sRGB whatever the monitor is: a
    // ProPhoto picture on a Display P3 screen leaves as the sRGB colour it
    // means, and with colour management off as the file's numbers.
    void pictures_leaving_the_screen_are_srgb() {
        const std::vector<double> values = srgb_into(Space::prophoto, BRICK, false);
        const QString path = dir_.filePath(QStringLiteral("leaving.png"));
        write_picture(path, values, false, -1, profile_bytes(Space::prophoto));
        const QString icc = dir_.filePath(QStringLiteral("p3-screen.icc"));
        QFile file(icc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profile_bytes(Space::p3));
        file.close();

        Quorvane window;
        window.set_display_profile_file(icc);
        open_in(window, path);
        // On screen the colour is converted for the P3 display, so it differs from brick.
        QVERIFY(near(shown_colour(window), srgb_on(Space::p3, BRICK), 2));
        QVERIFY(!near(shown_colour(window), BRICK_COLOUR, 2));

        // The clipboard copy is expected to carry brick in sRGB, not the P3 screen numbers.
        window.copy_image();
        const QColor copied = QGuiApplication::clipboard()->image().pixelColor(12, 8);
        QVERIFY2(near(copied, BRICK_COLOUR, 2), qPrintable(text_of(copied)));
        // printed_picture builds the page bitmap from the current image; it too must come out as
        // brick in sRGB.
        const QColor printed = printed_picture(*window.document.current_image).pixelColor(12, 8);
        QVERIFY2(near(printed, BRICK_COLOUR, 2), qPrintable(text_of(printed)));

        QAction* managed = view_action(window, QStringLiteral("Color Management"));
        QVERIFY(managed);
        // With management off, the printed bitmap is the file's ProPhoto numbers, unconverted and
        // compared exactly.
        managed->trigger();
        const QColor numbers{int(values[0]), int(values[1]), int(values[2])};
        QCOMPARE(printed_picture(*window.document.current_image).pixelColor(12, 8), numbers);
    }

    // GIF, BMP and ICO carry no profile: whichever command writes them turns the
    // pixels into sRGB first and leaves no profile in the file. PNG keeps
    // the profile and the file's numbers.
    void writing_a_format_without_profiles_makes_srgb_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("to_srgb");
        // Three commands times GIF and BMP give six rows expecting sRGB pixels; the ICO and PNG
        // rows follow, making ten in all.
        for (const char* command : {"save", "save as", "convert"}) {
            for (const char* target : {"GIF", "BMP"}) {
                QTest::addRow("%s, %s", command, target) << command << target << true;
            }
        }
        // The icon writers store PNG entries, but without the profile.
        QTest::newRow("save as, ICO") << "save as" << "ICO" << true;
        QTest::newRow("convert, ICO") << "convert" << "ICO" << true;
        // The PNG rows expect the Adobe RGB numbers and the profile to be kept unchanged.
        QTest::newRow("save as, PNG") << "save as" << "PNG" << false;
        QTest::newRow("convert, PNG") << "convert" << "PNG" << false;
    }

    void writing_a_format_without_profiles_makes_srgb() {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(bool, to_srgb);
        const std::vector<double> values{100, 150, 200};
        const QString extension = QLatin1Char('.') + target.toLower();
        // Save writes the document's own file in the format its name says:
        // a PNG named for the target (opened by its content) is that file.
        const QString png = dir_.filePath(QStringLiteral("wide.png"));
        write_picture(png, values, false, -1, profile_bytes(Space::adobe));
        // For "save" the PNG is renamed to the target's extension, e.g. wide.gif, so saving writes
        // that format back to the same path. The other commands open wide.png and write a new
        // file.
        const QString path = command == QLatin1String("save") ? dir_.filePath(QStringLiteral("wide") + extension) : png;
        if (path != png) QVERIFY(QFile::rename(png, path));
        // Save writes over the opened file; save as and convert write e.g. "written by
        // convert.bmp".
        const QString written = command == QLatin1String("save") ? path : dir_.filePath(QStringLiteral("written by %1%2").arg(command, extension));

        Quorvane window;
        open_in(window, path);
        const QColor shown = shown_colour(window);
        if (command == QLatin1String("save")) {
            // Save needs no dialog; save as and convert get their file name from the queued file
            // dialog answer.
            window.save_image();
        } else if (command == QLatin1String("save as")) {
            modal::answer_file_dialog(written);
            window.save_image_as();
        } else {
            // Registered before convert_format, so the conversion dialog picks the target and
            // confirms.
            modal::on_next_of<ConvertDialog>([target](ConvertDialog* dialog) {
                dialog->format_combo->setCurrentText(target);
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            modal::answer_file_dialog(written);
            window.convert_format();
        }
        // After each command, the window's document points at the written file.
        QCOMPARE(window.document.current_file_path.value_or(QString()), written);

        const RasterImage file = decode_image(written);
        QCOMPARE(file.format().value_or(QString()), target);
        // The middle pixel: an icon entry may have room around the picture.
        const std::vector<double> all = pixel_samples(file);
        // Bands per pixel come from the sample count, since an ICO entry may carry alpha and so
        // need not have 3.
        const std::size_t bands = all.size() / (std::size_t(file.width()) * std::size_t(file.height()));
        // Offset of the centre pixel's first sample; for a 24 × 16 picture with 3 bands that is (8
        // × 24 + 12) × 3 = 612.
        const std::size_t middle = (std::size_t(file.height() / 2) * std::size_t(file.width()) + std::size_t(file.width() / 2)) * bands;
        const std::vector<double> samples(all.begin() + std::ptrdiff_t(middle), all.begin() + std::ptrdiff_t(middle + 3));
        // The sRGB rows expect the Adobe RGB numbers converted to sRGB; the PNG rows expect the
        // written numbers back.
        const std::vector<double> expected = to_srgb ? srgb_of(Space::adobe, values) : values;
        for (int band = 0; band < 3; ++band) {
            QVERIFY2(std::abs(samples[band] - expected[band]) <= 2,
                     qPrintable(QStringLiteral("band %1: %2, not %3").arg(band).arg(samples[band]).arg(expected[band])));
        }
        // No profile left in a file that would contradict its sRGB pixels.
        QCOMPARE(file.metadata().contains(shot::COLOR_PROFILE), !to_srgb);
        // The raw file must not contain the profile header signature anywhere.
        if (to_srgb) QVERIFY(!fixtures::read_bytes(written).contains("acsp"));
        // Shown alike either way.
        QVERIFY(near(shown_colour(window), shown, 2));
    }

    // Under a real X server: the root window's _ICC_PROFILE is the display
    // profile, read at start and again when it changes.
    void monitor_profile_from_the_root_window() {
        // The xcb native interface, or null on other platforms.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection()) {
            QSKIP("needs the xcb platform on an X server (tests/run_under_xvfb.sh)");
        }
        xcb_connection_t* connection = x11->connection();
        // Root window of the connection's first screen.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const QByteArray name("_ICC_PROFILE");
        // Interns the atom, creating it if absent (only_if_exists is 0); the reply is malloc'd and
        // freed as soon as its atom is read.
        xcb_intern_atom_reply_t* atom_reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        QVERIFY(atom_reply);
        const xcb_atom_t atom = atom_reply->atom;
        free(atom_reply);
        const auto set_root_profile = [&](const QByteArray& profile) {
            // An empty profile deletes the property, leaving no monitor profile.
            if (profile.isEmpty()) xcb_delete_property(connection, root, atom);
            else {
                // Replaces the property with the profile bytes as 8-bit CARDINAL data.
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_CARDINAL, 8,
                                    uint32_t(profile.size()), profile.constData());
            }
            // Flushes so the server has the change before the window is created or polled.
            xcb_flush(connection);
        };
        const QString picture = dir_.filePath(QStringLiteral("monitor.png"));
        write_picture(picture, {200, 60, 40}, false, -1, {});

        // Set before the window exists, so the profile is read at start.
        set_root_profile(profile_bytes(Space::p3));
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, picture);
        QCOMPARE(shown_colour(window), srgb_on(Space::p3, BRICK));
        QCOMPARE(info_value(window, QStringLiteral("Display Profile:")), QStringLiteral("Display P3 (test)"));

        set_root_profile(profile_bytes(Space::adobe));
        // Polls for up to 2000 ms while the window notices the property change and redraws.
        QTRY_COMPARE_WITH_TIMEOUT(shown_colour(window), srgb_on(Space::adobe, BRICK), 2000);
        // Guard: the two expected colours must differ, or the change would go unnoticed.
        QVERIFY(srgb_on(Space::adobe, BRICK) != srgb_on(Space::p3, BRICK));

        set_root_profile({});
        // With the property deleted, the display falls back to sRGB and brick shows unchanged.
        QTRY_COMPARE_WITH_TIMEOUT(shown_colour(window), BRICK_COLOUR, 2000);
    }

private:
    // One temporary folder for the whole run, removed when the test object is destroyed.
    QTemporaryDir dir_;
};

// Creates the application object and runs each private slot, every data-driven test once per row,
// with cleanup after each.
QTEST_MAIN(ColourTest)
#include "test_colour.moc"
