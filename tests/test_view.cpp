// The view: the fit and the display bitmap, the zoom ladder, Actual Size,
// Fit to Window, Full Screen, Ctrl + wheel, panning, and drawing at the
// screen's own resolution. The pictures' colours say which image pixel each
// pixel of a grab shows. Run a second time with QT_SCALE_FACTOR=2 (see
// tests/CMakeLists.txt), where the expectations are in device pixels.

#include "app/Quorvane.h"
#include "editing/CropDialog.h"
#include "editing/CropWidget.h"
#include "imaging/DisplayConversion.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/DisplayPixmap.h"
#include "view/ImageView.h"
#include "view/ViewFit.h"
#include "view/ZoomLadder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vips/vips8>

namespace {

const QRgb BACKGROUND = qRgb(0x25, 0x25, 0x25);

// Pixel (x, y) holds its own coordinates: the low bytes of x and y in red
// and green, their high bits in blue, whose top bit is always set, so that
// no pixel has the background's colour. Up to 4096 × 2048.
QImage coordinate_picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = qRgb(x & 0xff, y & 0xff, 0x80 | ((x >> 8) << 3) | (y >> 8));
    }
    return image;
}

std::optional<QPoint> decode(QRgb colour, QSize picture) {
    if (!(qBlue(colour) & 0x80)) return std::nullopt;
    const QPoint point((((qBlue(colour) >> 3) & 0xf) << 8) | qRed(colour), ((qBlue(colour) & 0x7) << 8) | qGreen(colour));
    if (point.x() >= picture.width() || point.y() >= picture.height()) return std::nullopt;
    return point;
}

// The view as the screen shows it, one pixel per device pixel.
QImage grab_view(Quorvane& window) { return window.scroll_area->viewport()->grab().toImage(); }

// The device pixels of the grab that show the picture.
QRect picture_area(const QImage& grab, QSize picture) {
    QRect area;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            if (decode(grab.pixel(x, y), picture)) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Empty when every device pixel of the picture's area shows the image pixel
// that squares of `block` × `block` device pixels laid from the area's
// first pixel would show; otherwise what is wrong where.
QString block_grid_fault(const QImage& grab, QSize picture, int block) {
    const QRect area = picture_area(grab, picture);
    if (area.isEmpty()) return QStringLiteral("no picture in the view");
    const QPoint first = *decode(grab.pixel(area.topLeft()), picture);
    // The first square may be cut by the viewport's edge.
    int run_x = 0;
    while (run_x < area.width() && decode(grab.pixel(area.left() + run_x, area.top()), picture) == first) ++run_x;
    int run_y = 0;
    while (run_y < area.height() && decode(grab.pixel(area.left(), area.top() + run_y), picture) == first) ++run_y;
    if (run_x > block || run_y > block) return QStringLiteral("first square %1 x %2").arg(run_x).arg(run_y);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint expected(first.x() + (x - area.left() + block - run_x) / block,
                                  first.y() + (y - area.top() + block - run_y) / block);
            const auto shown = decode(grab.pixel(x, y), picture);
            if (shown != expected) {
                return QStringLiteral("device pixel %1,%2 shows %3 instead of %4,%5")
                    .arg(x)
                    .arg(y)
                    .arg(shown ? QStringLiteral("%1,%2").arg(shown->x()).arg(shown->y()) : QStringLiteral("no pixel"))
                    .arg(expected.x())
                    .arg(expected.y());
            }
        }
    }
    return QString();
}

QAction* action_named(Quorvane& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (shown_text(action->text()) == text) return action;
    }
    return nullptr;
}

void trigger(Quorvane& window, const QString& text) {
    QAction* action = action_named(window, text);
    QVERIFY2(action, qPrintable(text));
    action->trigger();
}

// The image pixel shown at `point` of the viewport (logical pixels).
std::optional<QPoint> pixel_at(Quorvane& window, QPoint point, QSize picture) {
    const QImage grab = grab_view(window);
    const double ratio = window.scroll_area->viewport()->devicePixelRatioF();
    return decode(grab.pixel(int(point.x() * ratio), int(point.y() * ratio)), picture);
}

bool near(const std::optional<QPoint>& a, const std::optional<QPoint>& b) {
    return a && b && std::abs(a->x() - b->x()) <= 1 && std::abs(a->y() - b->y()) <= 1;
}

void wheel(QWidget* target, QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF global = target->mapToGlobal(QPointF(at));
    QWheelEvent event(QPointF(at), global, QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    // As from the window system, so that a widget that leaves the event
    // to its parents passes it on.
    // (sendEvent would clear the mark).
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A plain grey picture with one red square (41 × 41 image pixels) centred
// on `mark`: wherever the view shows it, at any zoom, the square's centre is
// found in a grab without trusting the view's own arithmetic.
QImage marked_picture(QSize size, QPoint mark) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    QPainter painter(&image);
    painter.fillRect(QRect(mark - QPoint(20, 20), QSize(41, 41)), QColor(255, 0, 0));
    return image;
}

// The centre of the red square in a grab (device pixels, pixel centres at
// half steps), weighted by how red each pixel is, so a smoothed edge counts
// for what it shows.
std::optional<QPointF> mark_centre(const QImage& grab) {
    double weight = 0, x = 0, y = 0;
    for (int row = 0; row < grab.height(); ++row) {
        for (int column = 0; column < grab.width(); ++column) {
            const QRgb pixel = grab.pixel(column, row);
            const int red = qRed(pixel) - qGreen(pixel);
            if (red <= 0) continue;
            weight += red;
            x += red * (column + 0.5);
            y += red * (row + 0.5);
        }
    }
    if (weight == 0) return std::nullopt;
    return QPointF(x / weight, y / weight);
}

// A wheel turn as the window system delivers it: to the window, with the
// position in the window and on the screen, no pixel delta, and the angle
// in eighths of a degree (120 a notch, less from a high-resolution wheel).
// The window passes it to the widget under the pointer, as from X11.
void platform_wheel(QWidget* window, QPointF window_point, int delta, Qt::KeyboardModifiers modifiers) {
    QWindow* handle = window->windowHandle();
    QVERIFY(handle);
    QWheelEvent event(window_point, window->mapToGlobal(window_point), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(handle, &event);
}

// The program's settings, where the program keeps them.
QSettings program_settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tallowmere", "Quorvane"); }

// Half transparent, half opaque white: the left half (x < width / 2) has
// alpha 0 with a colour that would show if the alpha were lost.
QImage half_transparent(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 255));
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(200, 0, 0, 0));
    return image;
}

// A file of `mode` ("RGBA", "RGBA;16" or "RGBA;F") whose left half is
// transparent and right half opaque white, made once in `folder`.
QString half_transparent_file(const QString& folder, QSize size, const QString& mode) {
    const QString name = QStringLiteral("half%1x%2-%3").arg(size.width()).arg(size.height()).arg(QString(mode).remove(QLatin1Char(';')));
    const QString png = QDir(folder).filePath(name + QStringLiteral(".png"));
    const QImage image = half_transparent(size);
    if (mode != QLatin1String("RGBA;F")) {
        if (!QFile::exists(png)) {
            fixtures::write_qimage(png, mode == QLatin1String("RGBA;16") ? image.convertToFormat(QImage::Format_RGBA64) : image, "png");
        }
        return png;
    }
    // Float colour is linear light from 0 to 1, and its alpha runs to 1.
    const QString tiff = QDir(folder).filePath(name + QStringLiteral(".tif"));
    if (!QFile::exists(tiff)) {
        fixtures::write_qimage(png, image, "png");
        const vips::VImage floats = (vips::VImage::new_from_file(QFile::encodeName(png).constData()).cast(VIPS_FORMAT_FLOAT) / 255.0)
                                        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_scRGB));
        floats.tiffsave(QFile::encodeName(tiff).constData());
    }
    return tiff;
}

// The colour the Dark choice shows through transparent pixels.
constexpr QRgb DARK_BACKGROUND = qRgb(0x10, 0x10, 0x10);

bool near_rgb(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

QSize scroll_range(const Quorvane& window) {
    return QSize(window.scroll_area->horizontalScrollBar()->maximum(),
                 window.scroll_area->verticalScrollBar()->maximum());
}

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ratio_ = qApp->devicePixelRatio();
        fixtures::write_qimage(dir_.filePath("small.png"), coordinate_picture(300, 200), "png");
        fixtures::write_qimage(dir_.filePath("large.png"), coordinate_picture(3000, 2000), "png");
        fixtures::write_qimage(dir_.filePath("icon.ico"), coordinate_picture(16, 16), "ico");
        // A folder of two pictures larger than any window, to step between.
        QVERIFY(QDir(dir_.path()).mkpath("steps"));
        fixtures::write_qimage(dir_.filePath("steps/a.png"), coordinate_picture(3000, 2000), "png");
        fixtures::write_qimage(dir_.filePath("steps/b.png"), coordinate_picture(2000, 3000), "png");
    }

    // Every case starts from the default choices.
    void init() { program_settings().clear(); }
    void cleanup() { modal::cancel_pending(); }

    void zoom_ladder_data() {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("expected");
        QTest::newRow("100% in") << 1.0 << 1 << 1.5;
        QTest::newRow("100% out") << 1.0 << -1 << 0.67;
        QTest::newRow("two steps in") << 1.0 << 2 << 2.0;
        QTest::newRow("between steps, in") << 0.23 << 1 << 0.25;
        QTest::newRow("between steps, out") << 0.23 << -1 << 0.17;
        QTest::newRow("a hair above a step, out") << 1.0000000001 << -1 << 0.67;
        QTest::newRow("top stays") << 32.0 << 1 << 32.0;
        QTest::newRow("bottom stays") << 0.01 << -1 << 0.01;
        QTest::newRow("below the ladder, in") << 0.004 << 1 << 0.01;
        QTest::newRow("above the ladder, out") << 50.0 << -1 << 32.0;
        QTest::newRow("many steps stop at the top") << 12.0 << 9 << 32.0;
    }

    void zoom_ladder() {
        QFETCH(double, factor);
        QFETCH(int, steps);
        QFETCH(double, expected);
        QCOMPARE(zoom_step(factor, steps), expected);
    }

    void zoom_text_data() {
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<QString>("text");
        QTest::newRow("fit") << 0.2317 << true << "Fit (23%)";
        QTest::newRow("actual size") << 1.0 << false << "100%";
        QTest::newRow("ladder step") << 0.67 << false << "67%";
        QTest::newRow("closest") << 32.0 << false << "3200%";
        QTest::newRow("tiny fit") << 0.0042 << true << "Fit (0.4%)";
    }

    void zoom_text() {
        QFETCH(double, factor);
        QFETCH(bool, fitted);
        QFETCH(QString, text);
        QCOMPARE(::zoom_text(factor, fitted), text);
    }

    void view_actions_without_image_do_nothing_data() {
        QTest::addColumn<QString>("action");
        for (const char* name : {"Zoom In", "Zoom Out", "Actual Size", "Fit to Window"}) QTest::newRow(name) << name;
    }

    void view_actions_without_image_do_nothing() {
        QFETCH(QString, action);
        Quorvane window;
        window.show();
        auto record = modal::answer_message_box(QMessageBox::Ok);
        trigger(window, action);
        QTest::qWait(50);
        QVERIFY(!record->seen);
        QVERIFY(!window.image_label->has_picture());
        QCOMPARE(window.image_label->text(), QStringLiteral("No image loaded"));
        QCOMPARE(window.zoom_label->text(), QString());
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
        QVERIFY(!window.fit_to_window_action->isChecked());
    }

    // One image pixel per device pixel, whatever the screen's scale.
    void actual_size_is_one_to_one_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("picture smaller than the view") << "small.png" << QSize(300, 200);
        QTest::newRow("picture larger than the view") << "large.png" << QSize(3000, 2000);
        QTest::newRow("16 px icon, first shown at 128") << "icon.ico" << QSize(16, 16);
    }

    void actual_size_is_one_to_one() {
        QFETCH(QString, name);
        QFETCH(QSize, picture);
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath(name));
        QVERIFY(window.document.current_image);
        trigger(window, "Actual Size");
        QCOMPARE(window.zoom_label->text(), QStringLiteral("100%"));
        const QImage grab = grab_view(window);
        const QString fault = block_grid_fault(grab, picture, 1);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QRect area = picture_area(grab, picture);
        if (picture.width() * 2 < grab.width()) {
            QCOMPARE(area.size(), picture);
            QCOMPARE(decode(grab.pixel(area.bottomRight()), picture), QPoint(picture.width() - 1, picture.height() - 1));
        } else {
            QCOMPARE(area.size(), grab.size());
        }
    }

    void view_fit_data() {
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QSize>("shown");
        // A 500 × 400 scroll area leaves 450 × 360.
        QTest::newRow("larger: fitted") << QSize(600, 480) << false << QSize(450, 360);
        QTest::newRow("exactly available: unscaled") << QSize(450, 360) << false << QSize(450, 360);
        QTest::newRow("one pixel too wide") << QSize(451, 100) << false << QSize(450, 99);
        QTest::newRow("too tall") << QSize(100, 720) << false << QSize(50, 360);
        QTest::newRow("small: unscaled") << QSize(20, 10) << false << QSize(20, 10);
        QTest::newRow("small icon enlarged") << QSize(16, 16) << true << QSize(128, 128);
        QTest::newRow("wide icon") << QSize(256, 64) << true << QSize(128, 32);
        QTest::newRow("large icon shrunk") << QSize(1024, 1024) << true << QSize(128, 128);
        // A fitted side never drops to 0 pixels, or nothing is shown at all.
        QTest::newRow("very wide: 1 row") << QSize(3000, 2) << false << QSize(450, 1);
        QTest::newRow("very tall: 1 column") << QSize(2, 3000) << false << QSize(1, 360);
        QTest::newRow("thin icon: 1 column") << QSize(1, 500) << true << QSize(1, 128);
        QTest::newRow("flat icon: 1 row") << QSize(500, 1) << true << QSize(128, 1);
    }

    void view_fit() {
        QFETCH(QSize, bitmap);
        QFETCH(bool, icon);
        QFETCH(QSize, shown);
        QCOMPARE(view_fit_size(bitmap, QSize(500, 400), icon), shown);
    }

    // Through the real window: a 3000 × 2 picture in the default window, and
    // a 1 × 500 one named .ico, are shown, not a blank view.
    void very_thin_images_are_shown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("thin_side");  // of the shown pixmap
        QTest::newRow("3000 x 2 png") << "strip.png" << QSize(3000, 2) << 1;
        QTest::newRow("1 x 500 named .ico") << "needle.ico" << QSize(1, 500) << 1;
    }

    void very_thin_images_are_shown() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(int, thin_side);
        const QString path = dir_.filePath(name);
        fixtures::write_qimage(path, fixtures::pattern(size.width(), size.height()), "png");
        Quorvane window;
        window.show();
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QVERIFY(window.image_label->has_picture());
        const QSize shown = window.image_label->shown_size();
        QCOMPARE(std::min(shown.width(), shown.height()), thin_side);
    }

    void icon_files_are_recognised_by_extension() {
        QVERIFY(is_icon_file("/x/PHOTO.ICO"));
        QVERIFY(is_icon_file("/x/app.icns"));
        QVERIFY(!is_icon_file("/x/icons.png"));
        QVERIFY(!is_icon_file("/x/ico"));
    }

    // The display bitmap reaches the pixmap in the pixmap's own layout, so
    // the pixmap keeps the very buffer instead of converting a copy.
    void display_pixmap_is_adopted_unconverted() {
        const RasterImage image = raster_from_qimage(fixtures::pattern(64, 48, QImage::Format_ARGB32));
        QImage shown = to_display_rgb32(image);
        const uchar* bits = shown.constBits();
        const QPixmap pixmap = QPixmap::fromImage(std::move(shown));
        QCOMPARE(pixmap.toImage().format(), QImage::Format_RGB32);
        QCOMPARE(pixmap.toImage().constBits(), bits);

        // The view's bitmap keeps the transparency, for the view to paint
        // its background under; over white it is the same picture.
        const QImage made = make_display_pixmap(image).toImage();
        QCOMPARE(made.format(), QImage::Format_ARGB32_Premultiplied);
        QImage over_white(made.size(), QImage::Format_RGB32);
        over_white.fill(Qt::white);
        QPainter(&over_white).drawImage(0, 0, made);
        const QImage expected = to_display_rgb(image).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                const QRgb a = over_white.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                QVERIFY2(std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                             std::abs(qBlue(a) - qBlue(b)) <= 1,
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
        // An opaque picture's bitmap is adopted as it is.
        const RasterImage opaque = raster_from_qimage(fixtures::pattern(64, 48, QImage::Format_RGB888));
        const QImage made_opaque = make_display_pixmap(opaque).toImage();
        QCOMPARE(made_opaque.format(), QImage::Format_RGB32);
        QCOMPARE(made_opaque, to_display_rgb(opaque).convertToFormat(QImage::Format_RGB32));
    }

    // The window fit, computed in logical pixels, is drawn with the
    // screen's own pixels: a picture exactly the fitted size in device
    // pixels shows 1:1, and one shown unscaled is drawn as whole squares.
    void fit_is_drawn_at_device_resolution_data() {
        QTest::addColumn<QSize>("logical");  // the picture in logical pixels
        QTest::addColumn<int>("block");      // device pixels per image pixel
        QTest::newRow("fitted down to device pixels") << QSize(450, 360) << 1;
        QTest::newRow("unscaled") << QSize(60, 40) << -1;
    }

    void fit_is_drawn_at_device_resolution() {
        QFETCH(QSize, logical);
        QFETCH(int, block);
        const int ratio = int(ratio_);
        // Fitted pictures: the device size; unscaled ones: the logical size.
        const QSize picture = block == 1 ? logical * ratio : logical;
        if (block < 0) block = ratio;
        const QString path = dir_.filePath(QStringLiteral("fit%1x%2.png").arg(picture.width()).arg(picture.height()));
        fixtures::write_qimage(path, coordinate_picture(picture.width(), picture.height()), "png");
        Quorvane window;
        window.show();
        // Held at this size: the window lays itself out while the file opens.
        window.scroll_area->setFixedSize(500, 400);  // leaves 450 × 360
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QCOMPARE(window.image_label->shown_size(), logical);
        QVERIFY(window.zoom_label->text().startsWith(QLatin1String("Fit (")));
        const QImage grab = window.image_label->grab().toImage();
        const QString fault = block_grid_fault(grab, picture, block);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(picture_area(grab, picture).size(), logical * ratio);
    }

    // Two steps up from 100 % are 200 %: each image pixel a sharp 2 × 2
    // square; the image point at the view's centre stays there.
    void zoom_in_twice_gives_sharp_squares() {
        const QSize picture(3000, 2000);
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("large.png"));
        trigger(window, "Actual Size");
        window.scroll_area->horizontalScrollBar()->setValue(300);
        window.scroll_area->verticalScrollBar()->setValue(200);
        const QPoint centre = window.scroll_area->viewport()->rect().center();
        const auto before = pixel_at(window, centre, picture);
        QVERIFY(before);
        trigger(window, "Zoom In");
        QCOMPARE(window.zoom_label->text(), QStringLiteral("150%"));
        trigger(window, "Zoom In");
        QCOMPARE(window.zoom_label->text(), QStringLiteral("200%"));
        const QString fault = block_grid_fault(grab_view(window), picture, 2);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(near(pixel_at(window, centre, picture), before));
        trigger(window, "Zoom Out");
        trigger(window, "Zoom Out");
        QCOMPARE(window.zoom_label->text(), QStringLiteral("100%"));
        QVERIFY(near(pixel_at(window, centre, picture), before));
    }

    // Ctrl + wheel: one step per notch, high-resolution wheels added up, the
    // image point under the pointer kept under it. From 200 %, so that every
    // level reached still shows whole pixels to read.
    void ctrl_wheel_zooms_around_the_pointer_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QString>("zoom");
        QTest::newRow("one notch up") << QList<int>{120} << "300%";
        QTest::newRow("one notch down") << QList<int>{-120} << "150%";
        QTest::newRow("two notches at once") << QList<int>{240} << "400%";
        QTest::newRow("four eighths of a notch") << QList<int>{30, 30, 30, 30} << "300%";
        QTest::newRow("half a notch does nothing") << QList<int>{60} << "200%";
        QTest::newRow("back and forth") << QList<int>{120, 120, -120} << "300%";
    }

    void ctrl_wheel_zooms_around_the_pointer() {
        QFETCH(QList<int>, deltas);
        QFETCH(QString, zoom);
        const QSize picture(3000, 2000);
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("large.png"));
        trigger(window, "Actual Size");
        trigger(window, "Zoom In");
        trigger(window, "Zoom In");
        window.scroll_area->horizontalScrollBar()->setValue(400);
        window.scroll_area->verticalScrollBar()->setValue(250);
        const QPoint pointer(170, 130);  // viewport, off its centre
        const auto before = pixel_at(window, pointer, picture);
        QVERIFY(before);
        for (int delta : deltas) {
            wheel(window.image_label, window.image_label->mapFrom(window.scroll_area->viewport(), pointer), delta,
                  Qt::ControlModifier);
        }
        QCOMPARE(window.zoom_label->text(), zoom);
        const auto after = pixel_at(window, pointer, picture);
        QVERIFY2(near(after, before), qPrintable(QStringLiteral("%1,%2 moved to %3,%4")
                                                     .arg(before->x())
                                                     .arg(before->y())
                                                     .arg(after ? after->x() : -1)
                                                     .arg(after ? after->y() : -1)));
    }

    // Notch by notch, from the window fit and from 100 %, the image point
    // first under the pointer stays under it within a device pixel, along
    // every axis whose scroll bar is not held at an end: where the view
    // could not follow for a notch (a picture still narrower than the
    // viewport stays centred), it comes back under the pointer as soon as
    // the view can scroll.
    void ctrl_wheel_keeps_the_point_under_the_pointer_data() {
        QTest::addColumn<QPoint>("mark");      // image pixels
        QTest::addColumn<bool>("from_fit");    // else from 100 %, mark centred
        QTest::addColumn<int>("notches");      // up when positive
        QTest::addColumn<int>("event_delta");  // one wheel event
        QTest::newRow("fit, right of centre, notches") << QPoint(3300, 1900) << true << 5 << 120;
        QTest::newRow("fit, upper left, notches") << QPoint(900, 800) << true << 4 << 120;
        QTest::newRow("fit, right of centre, 15ths") << QPoint(3300, 1900) << true << 5 << 15;
        QTest::newRow("fit, upper left, 30ths") << QPoint(900, 800) << true << 4 << 30;
        QTest::newRow("fit, near the bottom left corner") << QPoint(150, 2850) << true << 5 << 120;
        QTest::newRow("fit, near the right edge") << QPoint(3880, 1500) << true << 5 << 30;
        QTest::newRow("100 %, in") << QPoint(2000, 1500) << false << 3 << 120;
        QTest::newRow("100 %, out") << QPoint(2000, 1500) << false << -4 << 120;
        QTest::newRow("100 %, out by 15ths") << QPoint(2000, 1500) << false << -4 << 15;
    }

    void ctrl_wheel_keeps_the_point_under_the_pointer() {
        QFETCH(QPoint, mark);
        QFETCH(bool, from_fit);
        QFETCH(int, notches);
        QFETCH(int, event_delta);
        const QString path = dir_.filePath(QStringLiteral("mark%1x%2.png").arg(mark.x()).arg(mark.y()));
        if (!QFile::exists(path)) fixtures::write_qimage(path, marked_picture(QSize(4000, 3000), mark), "png");
        Quorvane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QWidget* viewport = window.scroll_area->viewport();
        if (!from_fit) {
            trigger(window, "Actual Size");
            // The mark off the viewport's centre, so that a zoom about the
            // centre instead of the pointer shows.
            const QPoint offset(viewport->width() / 5, viewport->height() / 6);
            window.scroll_area->horizontalScrollBar()->setValue(qRound(mark.x() / ratio_) - viewport->width() / 2 + offset.x());
            window.scroll_area->verticalScrollBar()->setValue(qRound(mark.y() / ratio_) - viewport->height() / 2 + offset.y());
        }
        const auto start = mark_centre(grab_view(window));
        QVERIFY2(start, "the mark is not in view");
        const double start_zoom = window.image_label->zoom();
        // The pointer on the mark's device pixel, as the window system
        // places it: on a scale-2 screen half way through a logical pixel.
        const QPointF pointer_device(std::floor(start->x()), std::floor(start->y()));
        const QPointF window_point = viewport->mapTo(&window, pointer_device / ratio_);
        for (int notch = 0; notch < std::abs(notches); ++notch) {
            const double zoom_before = window.image_label->zoom();
            for (int turned = 0; turned < 120; turned += event_delta) {
                platform_wheel(&window, window_point, notches > 0 ? event_delta : -event_delta, Qt::ControlModifier);
            }
            // What the event loop does between two turns of the wheel.
            QCoreApplication::processEvents();
            const double zoom = window.image_label->zoom();
            QVERIFY2(notches > 0 ? zoom > zoom_before : zoom < zoom_before, "the notch did not zoom");
            // The mark's centre was a little off the pointer at the start;
            // that offset grows with the zoom.
            const QPointF expected = pointer_device + (*start - pointer_device) * (zoom / start_zoom);
            // Besides the device pixel the view may be off, the start's
            // measurement (good to a tenth of a device pixel on the smoothed
            // picture) is magnified along.
            const double allowance = 0.1 * zoom / start_zoom;
            const auto now = mark_centre(grab_view(window));
            const QScrollBar* bars[] = {window.scroll_area->horizontalScrollBar(),
                                        window.scroll_area->verticalScrollBar()};
            for (int axis = 0; axis < 2; ++axis) {
                // At an end of its range the view cannot follow the pointer.
                if (bars[axis]->value() == bars[axis]->minimum() || bars[axis]->value() == bars[axis]->maximum()) continue;
                QVERIFY2(now, qPrintable(QStringLiteral("notch %1: the mark left the view").arg(notch + 1)));
                const double moved = axis == 0 ? now->x() - expected.x() : now->y() - expected.y();
                QVERIFY2(std::abs(moved) <= 1.0 + allowance,
                         qPrintable(QStringLiteral("notch %1 to %2: the mark moved %3 device pixels %4")
                                        .arg(notch + 1)
                                        .arg(::zoom_text(zoom, false))
                                        .arg(moved, 0, 'f', 1)
                                        .arg(axis == 0 ? "sideways" : "up or down")));
            }
        }
    }

    // Keys typed for the picture reach the view: Tab does not walk onto
    // the toolbar's buttons (so Space cannot press one), and no button
    // takes the focus from a click.
    void the_view_keeps_the_keys() {
        Quorvane window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        open_in(window, dir_.filePath("small.png"));
        const QList<QPushButton*> buttons = window.findChild<QToolBar*>()->findChildren<QPushButton*>();
        QVERIFY(buttons.size() > 10);
        for (QPushButton* button : buttons) QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        // The window has the keyboard back once the file dialog is gone.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.image_label);
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), window.image_label);
        }
        modal::on_next([](QWidget* dialog) { dialog->close(); });
        QTest::mouseClick(buttons.last(), Qt::LeftButton);  // "ℹ️ Info"
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.image_label);
    }

    // The arrows scroll a picture larger than the viewport by the scroll
    // bar's step, with Ctrl by its page, sent where the keyboard sends
    // them.
    void arrow_keys_scroll_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("direction");
        QTest::newRow("right") << int(Qt::Key_Right) << false << true << 1;
        QTest::newRow("left") << int(Qt::Key_Left) << false << true << -1;
        QTest::newRow("down") << int(Qt::Key_Down) << false << false << 1;
        QTest::newRow("up") << int(Qt::Key_Up) << false << false << -1;
        QTest::newRow("ctrl right") << int(Qt::Key_Right) << true << true << 1;
        QTest::newRow("ctrl left") << int(Qt::Key_Left) << true << true << -1;
        QTest::newRow("ctrl down") << int(Qt::Key_Down) << true << false << 1;
        QTest::newRow("ctrl up") << int(Qt::Key_Up) << true << false << -1;
    }

    void arrow_keys_scroll() {
        QFETCH(int, key);
        QFETCH(bool, control);
        QFETCH(bool, horizontal);
        QFETCH(int, direction);
        Quorvane window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString path = dir_.filePath(QStringLiteral("plain4000x3000.png"));
        if (!QFile::exists(path)) fixtures::write_qimage(path, marked_picture(QSize(4000, 3000), QPoint(100, 100)), "png");
        open_in(window, path);
        // Larger than the viewport by more than a page, at any scale.
        trigger(window, "Actual Size");
        trigger(window, "Zoom In");
        trigger(window, "Zoom In");
        QScrollBar* bar = horizontal ? window.scroll_area->horizontalScrollBar() : window.scroll_area->verticalScrollBar();
        QScrollBar* other = horizontal ? window.scroll_area->verticalScrollBar() : window.scroll_area->horizontalScrollBar();
        // From the end the key moves away from.
        bar->setValue(direction > 0 ? bar->minimum() : bar->maximum());
        other->setValue(other->maximum() / 2);
        const int start = bar->value();
        const int other_start = other->value();
        const int step = control ? bar->pageStep() : bar->singleStep();
        QVERIFY(step > 0 && bar->maximum() >= step);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key(key), control ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(bar->value(), start + direction * step);
        QCOMPARE(other->value(), other_start);
        QCOMPARE(window.zoom_label->text(), QStringLiteral("200%"));
    }

    // View ▸ Transparency: what shows through transparent pixels, drawn in
    // device pixels under the picture at every zoom (whole smooth levels,
    // tiled ones, sharp squares); the document never changes.
    void transparency_background_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("zoom");  // "fit" or the zoom to step to from 100 %
        QTest::addColumn<QRgb>("plain");    // the colour of a plain choice
        QTest::addColumn<QString>("mode");  // the picture's pixel mode
        for (const char* zoom : {"fit", "67%", "200%"}) {
            const QSize picture = QByteArray(zoom) == "fit" ? QSize(200, 100) : QSize(4000, 3000);
            QTest::addRow("white, %s", zoom) << "White" << picture << zoom << qRgb(255, 255, 255) << "RGBA";
            QTest::addRow("checkerboard, %s", zoom) << "Checkerboard" << picture << zoom << QRgb(0) << "RGBA";
            QTest::addRow("dark, %s", zoom) << "Dark" << picture << zoom << DARK_BACKGROUND << "RGBA";
        }
        for (const char* mode : {"RGBA;16", "RGBA;F"}) {
            QTest::addRow("checkerboard, fit, %s", mode) << "Checkerboard" << QSize(200, 100) << "fit" << QRgb(0) << mode;
            QTest::addRow("dark, fit, %s", mode) << "Dark" << QSize(200, 100) << "fit" << DARK_BACKGROUND << mode;
        }
    }

    void transparency_background() {
        QFETCH(QString, choice);
        QFETCH(QSize, picture);
        QFETCH(QString, zoom);
        QFETCH(QRgb, plain);
        QFETCH(QString, mode);
        const QString path = half_transparent_file(dir_.path(), picture, mode);
        Quorvane window;
        window.show();
        open_in(window, path);
        QVERIFY(window.document.current_image);
        QCOMPARE(window.document.current_image->mode(), mode);
        if (zoom != QLatin1String("fit")) {
            trigger(window, "Actual Size");
            trigger(window, zoom == QLatin1String("67%") ? "Zoom Out" : "Zoom In");
            if (zoom == QLatin1String("200%")) trigger(window, "Zoom In");
            QCOMPARE(window.zoom_label->text(), zoom);
            // The border between the halves in view.
            QScrollBar* horizontal = window.scroll_area->horizontalScrollBar();
            horizontal->setValue(horizontal->maximum() / 2);
        }
        const QString title = window.windowTitle();
        trigger(window, choice);
        QVERIFY(action_named(window, choice)->isChecked());

        ImageView* view = window.image_label;
        QWidget* viewport = window.scroll_area->viewport();
        const QImage grab = grab_view(window);
        const QPointF origin = QPointF(view->mapTo(viewport, QPoint(0, 0))) * ratio_ +
                               QPointF(view->view_point_of(QPointF(0, 0)) * ratio_);
        const double side = 16 * ratio_;
        const double zoom_factor = view->zoom();
        int transparent = 0;
        int opaque = 0;
        for (int y = 2; y < grab.height(); y += 5) {
            for (int x = 2; x < grab.width(); x += 5) {
                const QPointF device(x + 0.5, y + 0.5);
                const QPointF image = (device - origin) / zoom_factor;
                if (image.x() < 0 || image.y() < 0 || image.x() >= picture.width() || image.y() >= picture.height()) continue;
                // Clear of the smoothed border between the halves.
                if (std::abs(image.x() - picture.width() / 2) * zoom_factor < 4) continue;
                const QRgb shown = grab.pixel(x, y);
                if (image.x() > picture.width() / 2) {
                    QVERIFY2(near_rgb(shown, qRgb(255, 255, 255)), qPrintable(QStringLiteral("opaque white at %1,%2").arg(x).arg(y)));
                    ++opaque;
                    continue;
                }
                QRgb expected = plain;
                if (choice == QLatin1String("Checkerboard")) {
                    const QPointF in_squares = (device - origin) / side;
                    // Clear of the squares' edges.
                    const double fx = in_squares.x() - std::floor(in_squares.x());
                    const double fy = in_squares.y() - std::floor(in_squares.y());
                    if (fx * side < 1 || fx * side > side - 1 || fy * side < 1 || fy * side > side - 1) continue;
                    const bool light = (int(std::floor(in_squares.x())) + int(std::floor(in_squares.y()))) % 2 == 0;
                    expected = light ? qRgb(0xff, 0xff, 0xff) : qRgb(0xcc, 0xcc, 0xcc);
                }
                QVERIFY2(near_rgb(shown, expected), qPrintable(QStringLiteral("device pixel %1,%2 shows #%3 instead of #%4")
                                                                   .arg(x)
                                                                   .arg(y)
                                                                   .arg(shown & 0xffffff, 6, 16, QLatin1Char('0'))
                                                                   .arg(expected & 0xffffff, 6, 16, QLatin1Char('0'))));
                ++transparent;
            }
        }
        QVERIFY(transparent > 50 && opaque > 50);
        // Only the screen changed.
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY(window.document.undo_stack.isEmpty());
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.document.current_image->mode(), mode);
    }

    // White unless chosen otherwise; the choice is there again in the next
    // run, from the program's settings in the test's own folder.
    // Every choice stands out from the canvas around the picture, so the
    // picture's edge shows where its transparent pixels meet the canvas.
    void transparency_background_stands_out_from_the_canvas_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("white") << "White";
        QTest::newRow("checkerboard") << "Checkerboard";
        QTest::newRow("dark") << "Dark";
    }

    void transparency_background_stands_out_from_the_canvas() {
        QFETCH(QString, choice);
        const QString path = half_transparent_file(dir_.path(), QSize(200, 100), "RGBA");
        Quorvane window;
        window.resize(900, 700);
        window.show();
        open_in(window, path);
        trigger(window, choice);
        QCoreApplication::processEvents();
        const QImage shown = window.grab().toImage();
        const double ratio = shown.devicePixelRatio();
        ImageView* view = window.image_label;
        QWidget* viewport = window.scroll_area->viewport();
        // A transparent pixel inside the picture's corner (a light square
        // of the checkerboard), and the canvas just outside that corner.
        const QPoint corner = view->mapTo(&window, view->view_point_of(QPointF(0, 0)).toPoint());
        const QPoint inside = corner + QPoint(4, 4);
        const QPoint outside = corner - QPoint(6, 6);
        QVERIFY(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size()).contains(outside));
        const QRgb background = shown.pixel((QPointF(inside) * ratio).toPoint());
        const QRgb canvas = shown.pixel((QPointF(outside) * ratio).toPoint());
        const int difference = std::max({std::abs(qRed(background) - qRed(canvas)),
                                         std::abs(qGreen(background) - qGreen(canvas)),
                                         std::abs(qBlue(background) - qBlue(canvas))});
        QVERIFY2(difference >= 16, qPrintable(QStringLiteral("#%1 under the picture on a #%2 canvas")
                                                  .arg(background & 0xffffff, 6, 16, QLatin1Char('0'))
                                                  .arg(canvas & 0xffffff, 6, 16, QLatin1Char('0'))));
    }

    void transparency_choice_is_remembered() {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!config.isEmpty());
        QVERIFY2(program_settings().fileName().startsWith(config), qPrintable(program_settings().fileName()));
        {
            Quorvane window;
            QVERIFY(action_named(window, "White")->isChecked());
            QCOMPARE(window.image_label->transparency_background(), TransparencyBackground::white);
            trigger(window, "Checkerboard");
            trigger(window, "Dark");
            QVERIFY(!action_named(window, "Checkerboard")->isChecked());
            QVERIFY(!action_named(window, "White")->isChecked());
        }
        Quorvane next_run;
        QVERIFY(action_named(next_run, "Dark")->isChecked());
        QVERIFY(!action_named(next_run, "White")->isChecked());
        QCOMPARE(next_run.image_label->transparency_background(), TransparencyBackground::dark);
    }

    // The crop preview shows the view's choice under transparent pixels.
    void crop_preview_shows_the_transparency_background_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("white") << "White" << qRgb(255, 255, 255);
        QTest::newRow("dark") << "Dark" << DARK_BACKGROUND;
    }

    void crop_preview_shows_the_transparency_background() {
        QFETCH(QString, choice);
        QFETCH(QRgb, colour);
        const QString path = dir_.filePath(QStringLiteral("half200x100.png"));
        if (!QFile::exists(path)) fixtures::write_qimage(path, half_transparent(QSize(200, 100)), "png");
        Quorvane window;
        window.show();
        open_in(window, path);
        trigger(window, choice);
        std::optional<QRgb> transparent, opaque;
        modal::on_next_of<CropDialog>([&](CropDialog* dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QCoreApplication::processEvents();
            CropWidget* widget = dialog->crop_widget;
            const QImage grab = widget->grab().toImage();
            const double ratio = widget->devicePixelRatioF();
            const QSize shown = widget->sizeHint();
            const QPoint corner((widget->width() - shown.width()) / 2, (widget->height() - shown.height()) / 2);
            const QPoint quarter(shown.width() / 4, shown.height() / 2);
            transparent = grab.pixel((QPointF(corner + quarter) * ratio).toPoint());
            opaque = grab.pixel((QPointF(corner + QPoint(3 * shown.width() / 4, shown.height() / 2)) * ratio).toPoint());
            dialog->reject();
        });
        window.crop_image();
        QVERIFY(transparent && opaque);
        QVERIFY2(near_rgb(*transparent, colour), qPrintable(QString::number(*transparent & 0xffffff, 16)));
        QVERIFY(near_rgb(*opaque, qRgb(255, 255, 255)));
    }

    void plain_wheel_scrolls() {
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("large.png"));
        trigger(window, "Actual Size");
        const int start = window.scroll_area->verticalScrollBar()->value();
        wheel(window.image_label, QPoint(50, 50), -120, Qt::NoModifier);
        QVERIFY(window.scroll_area->verticalScrollBar()->value() > start);
        QCOMPARE(window.zoom_label->text(), QStringLiteral("100%"));
    }

    // Dragging moves the picture with the pointer, under a closed hand.
    void dragging_pans_a_larger_picture() {
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("large.png"));
        trigger(window, "Actual Size");
        QScrollBar* horizontal = window.scroll_area->horizontalScrollBar();
        QScrollBar* vertical = window.scroll_area->verticalScrollBar();
        horizontal->setValue(200);
        vertical->setValue(200);
        QCOMPARE(window.image_label->cursor().shape(), Qt::OpenHandCursor);
        ImageView* view = window.image_label;
        const QPoint start = view->mapFrom(window.scroll_area->viewport(), QPoint(300, 200));
        mouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
        QCOMPARE(view->cursor().shape(), Qt::ClosedHandCursor);
        // The view moves under the pointer as it scrolls: positions are
        // taken afresh from the viewport each time.
        mouse(view, QEvent::MouseMove, view->mapFrom(window.scroll_area->viewport(), QPoint(260, 170)), Qt::LeftButton);
        QCOMPARE(horizontal->value(), 240);
        QCOMPARE(vertical->value(), 230);
        mouse(view, QEvent::MouseButtonRelease, view->mapFrom(window.scroll_area->viewport(), QPoint(260, 170)),
              Qt::NoButton);
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);

        // A picture that fits cannot be dragged.
        trigger(window, "Fit to Window");
        QCOMPARE(scroll_range(window), QSize(0, 0));
        QVERIFY(view->cursor().shape() != Qt::OpenHandCursor);
    }

    // Fit to Window: the window fit for the view as it is now, again after
    // every resize; no scroll range.
    void fit_to_window_follows_the_window() {
        const QSize picture(3000, 2000);
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("large.png"));
        trigger(window, "Actual Size");
        QVERIFY(scroll_range(window) != QSize(0, 0));
        trigger(window, "Fit to Window");
        QVERIFY(window.fit_to_window_action->isChecked());
        QCOMPARE(scroll_range(window), QSize(0, 0));
        QCOMPARE(window.image_label->shown_size(), view_fit_size(picture, window.scroll_area->size(), false));
        QVERIFY(window.zoom_label->text().startsWith(QLatin1String("Fit (")));
        const QSize before = window.image_label->shown_size();

        window.resize(1300, 1000);
        QTRY_COMPARE(window.image_label->shown_size(), view_fit_size(picture, window.scroll_area->size(), false));
        QVERIFY(window.image_label->shown_size().width() > before.width());
        QCOMPARE(scroll_range(window), QSize(0, 0));

        // Any zoom unchecks it, and the window no longer refits.
        trigger(window, "Zoom Out");
        QVERIFY(!window.fit_to_window_action->isChecked());
        const QSize zoomed = window.image_label->shown_size();
        window.resize(1024, 768);
        QTest::qWait(50);
        QCOMPARE(window.image_label->shown_size(), zoomed);
    }

    // However the picture comes to be fitted (an open, a step to the next
    // image, Fit to Window, an edit, Undo, Redo), it stays fitted, with Fit
    // to Window checked, through whatever changes the window's size. Each
    // way starts from a zoomed view, so the fit is that way's own.
    void a_fit_is_kept_through_every_resize_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("change");
        for (const char* way : {"open", "next image", "fit to window", "fit to window again", "rotate", "undo", "redo"}) {
            for (const char* change : {"resize", "maximise", "full screen"}) {
                QTest::addRow("%s, %s", way, change) << QString::fromLatin1(way) << QString::fromLatin1(change);
            }
        }
    }

    void a_fit_is_kept_through_every_resize() {
        QFETCH(QString, way);
        QFETCH(QString, change);
        const QDir steps(dir_.filePath("steps"));
        Quorvane window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (way != QLatin1String("open")) open_in(window, steps.filePath("a.png"));
        if (way == QLatin1String("undo") || way == QLatin1String("redo")) window.rotate_image(90);
        if (way == QLatin1String("redo")) window.undo();
        if (way != QLatin1String("fit to window again")) trigger(window, "Zoom In");
        if (way != QLatin1String("open")) QCOMPARE(window.image_label->is_fitted(), way == QLatin1String("fit to window again"));

        if (way == QLatin1String("open")) open_in(window, steps.filePath("a.png"));
        else if (way == QLatin1String("next image")) window.next_image();
        else if (way.startsWith(QLatin1String("fit to window"))) trigger(window, "Fit to Window");
        else if (way == QLatin1String("rotate")) window.rotate_image(90);
        else if (way == QLatin1String("undo")) window.undo();
        else window.redo();
        if (way == QLatin1String("next image")) QCOMPARE(QFileInfo(*window.document.current_file_path).fileName(), QStringLiteral("b.png"));

        const QSize bitmap = window.document.current_pixmap.size();
        QCOMPARE(window.image_label->shown_size(), view_fit_size(bitmap, window.scroll_area->size(), false));
        QVERIFY(window.fit_to_window_action->isChecked());
        const QSize area = window.scroll_area->size();

        if (change == QLatin1String("resize")) window.resize(1100, 750);
        else if (change == QLatin1String("maximise")) window.showMaximized();
        else trigger(window, "Full Screen");
        QTRY_VERIFY(window.scroll_area->size().width() > area.width() && window.scroll_area->size().height() > area.height());
        QTRY_COMPARE(window.image_label->shown_size(), view_fit_size(bitmap, window.scroll_area->size(), false));
        QVERIFY(window.image_label->shown_size().width() > view_fit_size(bitmap, area, false).width());
        QVERIFY(window.fit_to_window_action->isChecked());
        QVERIFY(window.zoom_label->text().startsWith(QLatin1String("Fit (")));
        QCOMPARE(scroll_range(window), QSize(0, 0));
    }

    // Every way of zooming ends the fit: the window no longer refits.
    void a_zoom_ends_the_fit_data() {
        QTest::addColumn<QString>("zoom");
        for (const char* zoom : {"Zoom In", "Zoom Out", "Actual Size", "Ctrl + wheel"}) QTest::newRow(zoom) << zoom;
    }

    void a_zoom_ends_the_fit() {
        QFETCH(QString, zoom);
        Quorvane window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open_in(window, dir_.filePath("large.png"));
        QVERIFY(window.fit_to_window_action->isChecked());
        const QSize fit = window.image_label->shown_size();
        if (zoom == QLatin1String("Ctrl + wheel")) {
            wheel(window.image_label, QPoint(50, 50), 120, Qt::ControlModifier);
        } else {
            trigger(window, zoom);
        }
        QVERIFY(!window.image_label->is_fitted());
        QVERIFY(!window.fit_to_window_action->isChecked());
        const QSize zoomed = window.image_label->shown_size();
        QVERIFY(zoomed != fit);
        const QSize area = window.scroll_area->size();
        window.resize(1000, 800);
        QTRY_VERIFY(window.scroll_area->size() != area);
        QCoreApplication::processEvents();
        QCOMPARE(window.image_label->shown_size(), zoomed);
        QVERIFY(!window.zoom_label->text().startsWith(QLatin1String("Fit (")));
    }

    // An edit that keeps the size shows its own picture, not the level
    // made from the one before: left red and right blue, flipped, at the
    // fit (scaled) and at 50 %.
    void an_edit_of_the_same_size_shows_the_new_picture_data() {
        QTest::addColumn<int>("steps_in");  // from 100 %; 0: the fit
        QTest::newRow("fit") << -100;
        QTest::newRow("50%") << -2;
    }

    void an_edit_of_the_same_size_shows_the_new_picture() {
        QFETCH(int, steps_in);
        const QString path = dir_.filePath("halves.png");
        if (!QFile::exists(path)) {
            QImage halves(3000, 2000, QImage::Format_RGB32);
            halves.fill(Qt::blue);
            QPainter(&halves).fillRect(0, 0, 1500, 2000, Qt::red);
            fixtures::write_qimage(path, halves, "png");
        }
        Quorvane window;
        window.show();
        open_in(window, path);
        if (steps_in != -100) {
            trigger(window, "Actual Size");
            for (int step = 0; step < std::abs(steps_in); ++step) trigger(window, steps_in > 0 ? "Zoom In" : "Zoom Out");
        }
        const auto sides = [&] {
            const QImage grab = grab_view(window);
            const QRect area = window.scroll_area->viewport()->rect();
            const double ratio = window.scroll_area->viewport()->devicePixelRatioF();
            const QPoint left = window.image_label->mapTo(window.scroll_area->viewport(),
                                                          window.image_label->view_point_of(QPointF(700, 1000)).toPoint());
            const QPoint right = window.image_label->mapTo(window.scroll_area->viewport(),
                                                           window.image_label->view_point_of(QPointF(2300, 1000)).toPoint());
            const auto colour = [&](QPoint point) {
                point = QPoint(std::clamp(point.x(), 0, area.width() - 1), std::clamp(point.y(), 0, area.height() - 1));
                return QColor(grab.pixel(int(point.x() * ratio), int(point.y() * ratio)));
            };
            return std::make_pair(colour(left), colour(right));
        };
        const auto before = sides();
        QCOMPARE(before.first, QColor(Qt::red));
        window.flip_image(QStringLiteral("horizontal"));
        if (steps_in != -100) {
            trigger(window, "Actual Size");
            for (int step = 0; step < std::abs(steps_in); ++step) trigger(window, steps_in > 0 ? "Zoom In" : "Zoom Out");
        }
        const auto after = sides();
        QCOMPARE(after.first, QColor(Qt::blue));
        if (steps_in == -100) QCOMPARE(after.second, QColor(Qt::red));
    }

    // Below 100 % every image pixel counts: a one-pixel checkerboard is
    // grey, not the black or white a point sample would pick.
    void smaller_levels_average_the_pixels_data() {
        QTest::addColumn<int>("steps_out");  // from 100 %
        QTest::newRow("50%") << 2;
        QTest::newRow("25%") << 4;
        QTest::newRow("12%") << 6;
    }

    void smaller_levels_average_the_pixels() {
        QFETCH(int, steps_out);
        const QString path = dir_.filePath("checkers.png");
        if (!QFile::exists(path)) {
            QImage checkers(1200, 1000, QImage::Format_RGB32);
            for (int y = 0; y < checkers.height(); ++y) {
                for (int x = 0; x < checkers.width(); ++x) checkers.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
            }
            fixtures::write_qimage(path, checkers, "png");
        }
        Quorvane window;
        window.show();
        open_in(window, path);
        trigger(window, "Actual Size");
        for (int step = 0; step < steps_out; ++step) trigger(window, "Zoom Out");
        const QImage grab = window.image_label->grab().toImage();
        const QSize shown = window.image_label->shown_device_size();
        const QPoint centre = grab.rect().center();
        for (int dy = -20; dy <= 20; ++dy) {
            for (int dx = -20; dx <= 20; ++dx) {
                const int grey = qGreen(grab.pixel(centre + QPoint(dx, dy)));
                QVERIFY2(grey > 96 && grey < 160, qPrintable(QStringLiteral("%1 at %2,%3 of %4 x %5")
                                                                 .arg(grey)
                                                                 .arg(dx)
                                                                 .arg(dy)
                                                                 .arg(shown.width())
                                                                 .arg(shown.height())));
            }
        }
    }

    // Memory does not grow with the zoom: 3200 % of a large picture is
    // drawn from the picture itself, a view's worth at a time.
    void the_closest_zoom_shows_sharp_squares() {
        const QSize picture(3000, 2000);
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("large.png"));
        for (int step = 0; step < 30; ++step) trigger(window, "Zoom In");
        QCOMPARE(window.zoom_label->text(), QStringLiteral("3200%"));
        QCOMPARE(window.image_label->shown_device_size(), picture * 32);
        const QString fault = block_grid_fault(grab_view(window), picture, 32);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void full_screen_toggles() {
        Quorvane window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        trigger(window, "Full Screen");
        QVERIFY(window.isFullScreen());
        QVERIFY(window.full_screen_action->isChecked());
        QVERIFY(window.menuBar()->isVisible());
        QVERIFY(window.findChild<QToolBar*>()->isVisible());
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isFullScreen());
        QVERIFY(!window.full_screen_action->isChecked());
        // Escape means nothing outside full screen.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isFullScreen());
        trigger(window, "Full Screen");
        QVERIFY(window.isFullScreen());
        trigger(window, "Full Screen");
        QVERIFY(!window.isFullScreen());
        // Left some other way, the check follows.
        window.showFullScreen();
        QVERIFY(window.full_screen_action->isChecked());
        window.showNormal();
        QVERIFY(!window.full_screen_action->isChecked());
    }

    // The label sits at the right end; the status line's message is still
    // the summary.
    void zoom_label_beside_the_summary() {
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("small.png"));
        const QString summary = window.status_bar->currentMessage();
        QVERIFY(summary.startsWith(QLatin1String("small.png | 300x200 | RGB | PNG | DPI: ")));
        QCOMPARE(window.zoom_label->text(), QStringLiteral("Fit (%1%)").arg(qRound(100 * ratio_)));
        QVERIFY(window.zoom_label->isVisible());
        QVERIFY(window.zoom_label->geometry().left() > window.status_bar->width() / 2);
        trigger(window, "Zoom In");
        QCOMPARE(window.status_bar->currentMessage(), summary);
        window.close_image();
        QCOMPARE(window.zoom_label->text(), QString());
    }

private:
    QTemporaryDir dir_;
    double ratio_ = 1;
};

QTEST_MAIN(ViewTest)
#include "test_view.moc"
