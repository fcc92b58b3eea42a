#include "editing/CropDialog.h"
#include "editing/CropWidget.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <vector>

// Expected rectangles below are worked out by hand. Most cases use a
// 400 x 200 picture in a 200 x 150 or 300 x 100 widget: either way the
// picture is shown at 200 x 100 (scale 0.5), offset by (0, 25) or (50, 0), so
// a picture-relative screen rectangle (x, y, w, h) is the crop
// (2x, 2y, 2w, 2h). The usual starting crop (100, 50, 200, 100) is then the
// screen rectangle (50, 25)-(149, 74) relative to the picture's corner, with
// its centre at (99, 49).

namespace {

const QSize PICTURE(400, 200);
const QRect START_CROP(100, 50, 200, 100);

QPixmap picture(QSize size) {
    return QPixmap::fromImage(fixtures::pattern(size.width(), size.height()));
}

// QTest's own mouseMove does not carry a held button everywhere, so moves
// are sent by hand with the buttons that would be down.
void move_mouse(QWidget& widget, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget.mapToGlobal(pos)), Qt::NoButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

QString info_text(int width, int height, int x, int y) {
    return QStringLiteral("Crop Area: %1 x %2 pixels (X: %3, Y: %4) - Original Image Coordinates")
        .arg(width)
        .arg(height)
        .arg(x)
        .arg(y);
}

// A plain picture makes the shading measurable: black at alpha 150 over it
// leaves 105/255 of each channel.
const QColor PLAIN(200, 120, 40);
const QColor SHADED(82, 49, 16);

bool near_colour(const QColor& actual, const QColor& expected) {
    return std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2 &&
           std::abs(actual.blue() - expected.blue()) <= 2;
}

QPixmap plain_picture(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(PLAIN);
    return QPixmap::fromImage(image);
}

QDialogButtonBox* button_box(QWidget* dialog) {
    return dialog->findChild<QDialogButtonBox*>();
}

}  // namespace

class TestCropWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_covers_whole_picture();
    void null_picture_is_left_alone();
    void conversions_data();
    void conversions();
    void drags_data();
    void drags();
    void hover_cursor_data();
    void hover_cursor();
    void painting_data();
    void painting();
    void outline_is_dashed_yellow();
    void signal_carries_crop_rect_on_each_step();
    void right_button_starts_no_drag();
    void right_release_does_not_end_left_drag();
    void resize_keeps_crop_rect();
    void resize_ignored_while_rescaling();
    void preview_is_drawn_in_device_pixels();

    void enlarged_preview_is_sharp_data();
    void enlarged_preview_is_sharp();
    void dialog_opens_within_the_screen_with_full_picture_info();
    void dialog_info_follows_drag();
    void dialog_second_show_keeps_its_size();
    void dialog_buttons_data();
    void dialog_buttons();
};

void TestCropWidget::construction_covers_whole_picture() {
    CropWidget widget(picture(PICTURE));
    QCOMPARE(widget.crop_rect, QRect(0, 0, 400, 200));
    QCOMPARE(widget.scale_factor, 1.0);
    QCOMPARE(widget.display_pixmap.size(), PICTURE);
    QCOMPARE(widget.handle_size, 10);
    QVERIFY(!widget.dragging);
    QVERIFY(!widget.drag_start_pos);
    QVERIFY(!widget.drag_start_rect);
    QVERIFY(!widget._is_resizing);
    QVERIFY(widget.hasMouseTracking());
    QCOMPARE(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(widget.sizeHint(), PICTURE);

    // Shown smaller, the picture is scaled down but the crop stays whole.
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.crop_rect, QRect(0, 0, 400, 200));
    QCOMPARE(widget.sizeHint(), QSize(200, 100));
}

void TestCropWidget::null_picture_is_left_alone() {
    CropWidget widget{QPixmap()};
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QVERIFY(widget.display_pixmap.isNull());
    QCOMPARE(widget.scale_factor, 1.0);
    QCOMPARE(widget.crop_rect, QRect(0, 0, 0, 0));
    widget.repaint();  // painting an empty picture must not fail
}

void TestCropWidget::conversions_data() {
    QTest::addColumn<QSize>("picture_size");
    QTest::addColumn<QSize>("widget_size");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("display_size");
    QTest::addColumn<QRect>("from_display");
    QTest::addColumn<QRect>("expected_crop");
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QRect>("expected_display");

    QTest::newRow("scale 0.5") << QSize(400, 200) << QSize(200, 150) << 0.5 << QSize(200, 100)
                               << QRect(10, 10, 100, 50) << QRect(20, 20, 200, 100)
                               << QRect(3, 5, 7, 9) << QRect(1, 2, 3, 4);
    QTest::newRow("scale 0.25") << QSize(800, 400) << QSize(200, 150) << 0.25 << QSize(200, 100)
                                << QRect(10, 10, 100, 50) << QRect(40, 40, 400, 200)
                                << QRect(6, 5, 11, 13) << QRect(1, 1, 2, 3);
    // Small pictures are enlarged to fit; the way back truncates.
    QTest::newRow("enlarged wide") << QSize(50, 25) << QSize(200, 150) << 4.0 << QSize(200, 100)
                                   << QRect(11, 7, 21, 9) << QRect(2, 1, 5, 2)
                                   << QRect(2, 1, 5, 2) << QRect(8, 4, 20, 8);
    QTest::newRow("enlarged tall") << QSize(30, 60) << QSize(200, 150) << 2.5 << QSize(75, 150)
                                   << QRect(5, 5, 12, 7) << QRect(2, 2, 4, 2)
                                   << QRect(3, 1, 5, 7) << QRect(7, 2, 12, 17);
}

void TestCropWidget::conversions() {
    QFETCH(QSize, picture_size);
    QFETCH(QSize, widget_size);
    QFETCH(double, scale);
    QFETCH(QSize, display_size);
    QFETCH(QRect, from_display);
    QFETCH(QRect, expected_crop);
    QFETCH(QRect, crop);
    QFETCH(QRect, expected_display);

    CropWidget widget(picture(picture_size));
    widget.setFixedSize(widget_size);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.display_pixmap.size(), display_size);
    QCOMPARE(widget.scale_factor, scale);

    widget.set_crop_from_display(from_display);
    QCOMPARE(widget.crop_rect, expected_crop);

    widget.crop_rect = crop;
    QCOMPARE(widget.get_display_rect(), expected_display);
}

void TestCropWidget::drags_data() {
    QTest::addColumn<QSize>("picture_size");
    QTest::addColumn<QSize>("widget_size");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("via");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("drags");

    // press is relative to the picture's corner; via and delta are the two
    // moves of the drag, both measured from the press.
    struct Case {
        const char* name;
        QRect start;
        QPoint press;
        QPoint via;
        QPoint delta;
        QRect expected;
        bool drags;
    };
    const QRect full(0, 0, 400, 200);
    const std::vector<Case> cases = {
        // Edges and corners; the press need not hit the handle's centre.
        {"left edge", START_CROP, {53, 45}, {-10, 0}, {-20, 0}, {60, 50, 240, 100}, true},
        {"right edge", START_CROP, {149, 49}, {15, 0}, {30, 0}, {100, 50, 260, 100}, true},
        {"top edge", START_CROP, {99, 25}, {0, -5}, {0, -10}, {100, 30, 200, 120}, true},
        {"bottom edge", START_CROP, {99, 74}, {0, 8}, {0, 15}, {100, 50, 200, 130}, true},
        {"top-left corner", START_CROP, {52, 27}, {-5, -2}, {-10, -5}, {80, 40, 220, 110}, true},
        {"top-right corner", START_CROP, {149, 25}, {5, -2}, {10, -5}, {100, 40, 220, 110}, true},
        {"bottom-left corner", START_CROP, {50, 74}, {-5, 2}, {-10, 5}, {80, 50, 220, 110}, true},
        {"bottom-right corner", START_CROP, {149, 74}, {5, 2}, {10, 5}, {100, 50, 220, 110}, true},
        {"top-left corner inward", START_CROP, {50, 25}, {5, 2}, {10, 5}, {120, 60, 180, 90}, true},
        {"left edge of the whole picture", full, {0, 49}, {10, 0}, {30, 0}, {60, 0, 340, 200}, true},
        // Opposite edges never come closer than 10 screen pixels.
        {"left edge stops short of right", START_CROP, {50, 49}, {150, 0}, {300, 0}, {278, 50, 22, 100}, true},
        {"right edge stops short of left", START_CROP, {149, 49}, {-150, 0}, {-300, 0}, {100, 50, 22, 100}, true},
        {"top edge stops short of bottom", START_CROP, {99, 25}, {0, 150}, {0, 300}, {100, 128, 200, 22}, true},
        {"bottom edge stops short of top", START_CROP, {99, 74}, {0, -150}, {0, -300}, {100, 50, 200, 22}, true},
        {"bottom-right stops short of top-left", START_CROP, {149, 74}, {-150, -150}, {-300, -300},
         {100, 50, 22, 22}, true},
        // Past the picture the edge ends on its first or last column or row.
        {"left edge past picture", START_CROP, {50, 49}, {-150, 0}, {-300, 0}, {0, 50, 300, 100}, true},
        {"right edge past picture", START_CROP, {149, 49}, {150, 0}, {300, 0}, {100, 50, 300, 100}, true},
        {"top edge past picture", START_CROP, {99, 25}, {0, -150}, {0, -300}, {100, 0, 200, 150}, true},
        {"bottom edge past picture", START_CROP, {99, 74}, {0, 150}, {0, 300}, {100, 50, 200, 150}, true},
        {"top-left past picture", START_CROP, {50, 25}, {-150, -150}, {-300, -300}, {0, 0, 300, 150}, true},
        {"bottom-right past picture", START_CROP, {149, 74}, {150, 150}, {300, 300}, {100, 50, 300, 150}, true},
        // Moving keeps the size, pushed back against each side.
        {"move", START_CROP, {80, 40}, {3, -1}, {7, -3}, {114, 44, 200, 100}, true},
        {"move against left", START_CROP, {80, 40}, {-150, 0}, {-300, 0}, {0, 50, 200, 100}, true},
        {"move against right", START_CROP, {80, 40}, {150, 0}, {300, 0}, {200, 50, 200, 100}, true},
        {"move against top", START_CROP, {80, 40}, {0, -150}, {0, -300}, {100, 0, 200, 100}, true},
        {"move against bottom", START_CROP, {80, 40}, {0, 150}, {0, 300}, {100, 100, 200, 100}, true},
        // The last step counts from the press, not from the clamped step before.
        {"move past side and back", START_CROP, {80, 40}, {300, 0}, {10, 0}, {120, 50, 200, 100}, true},
        // Hit radius: exactly 10 pixels from the right handle grips it, 10.6 does not.
        {"press at hit radius", START_CROP, {155, 57}, {5, 0}, {10, 0}, {100, 50, 220, 100}, true},
        {"press just beyond hit radius", START_CROP, {156, 57}, {5, 0}, {10, 0}, START_CROP, false},
        {"press outside rectangle", START_CROP, {20, 10}, {20, 10}, {40, 20}, START_CROP, false},
        // Narrow rectangle (50, 25)-(61, 74): (57, 25) is within reach of the
        // top-left, top-right and top handles, and nearest the top one; the
        // top-left corner is tested first and wins.
        {"narrow rectangle picks top-left", QRect(100, 50, 24, 100), {57, 25}, {-2, -2}, {-5, -5},
         {90, 40, 34, 110}, true},
    };

    // The same drags with the picture offset vertically and horizontally.
    const std::vector<std::pair<QSize, QPoint>> layouts = {{QSize(200, 150), QPoint(0, 25)},
                                                           {QSize(300, 100), QPoint(50, 0)}};
    for (const auto& [widget_size, offset] : layouts) {
        for (const Case& c : cases) {
            const QString tag = QStringLiteral("%1, offset %2,%3").arg(c.name).arg(offset.x()).arg(offset.y());
            QTest::newRow(qPrintable(tag)) << PICTURE << widget_size << offset << c.start << c.press << c.via
                                           << c.delta << c.expected << c.drags;
        }
    }

    // Enlarged 4x (a 50 x 25 picture shown at 200 x 100, offset (0, 25)):
    // the whole picture is (0, 0)-(199, 99) on screen. A right edge dragged
    // to screen column 186 sits on picture pixel 46 (columns 184 to 187
    // show it); a left edge dragged to column 13 sits on pixel 3, and the
    // right edge it leaves alone stays on pixel 49.
    QTest::newRow("enlarged right edge") << QSize(50, 25) << QSize(200, 150) << QPoint(0, 25)
                                         << QRect(0, 0, 50, 25) << QPoint(199, 49) << QPoint(-6, 0)
                                         << QPoint(-13, 0) << QRect(0, 0, 47, 25) << true;
    QTest::newRow("enlarged left edge") << QSize(50, 25) << QSize(200, 150) << QPoint(0, 25)
                                        << QRect(0, 0, 50, 25) << QPoint(0, 49) << QPoint(6, 0)
                                        << QPoint(13, 0) << QRect(3, 0, 47, 25) << true;

    // A 6000 x 4000 photo in a 1100 x 733 widget is shown at 1099 x 733
    // (scale 0.1832, offset (0, 0)): one screen pixel spans five or six
    // picture pixels. The crop (1022, 681, 3500, 2738) is the screen
    // rectangle (187, 124)-(827, 624), centre (507, 374). Edges the handle
    // does not move keep their picture values exactly; a moved edge lands on
    // the picture pixel its screen column shows (the last one for a right or
    // bottom edge); the screen border is the picture's border; a move keeps
    // the picture size.
    const QSize photo(6000, 4000);
    const QSize photo_widget(1100, 733);
    const QRect photo_crop(1022, 681, 3500, 2738);
    struct PhotoCase {
        const char* name;
        QPoint press;
        QPoint delta;
        QRect expected;
    };
    const std::vector<PhotoCase> photo_cases = {
        // Screen column 867 shows picture columns 4733 to 4738.
        {"right edge only", {827, 374}, {40, 0}, {1022, 681, 3717, 2738}},
        {"bottom-right keeps the origin", {827, 624}, {30, 20}, {1022, 681, 3663, 2839}},
        {"right edge to the border", {827, 374}, {400, 0}, {1022, 681, 4978, 2738}},
        {"bottom edge to the border", {507, 624}, {0, 200}, {1022, 681, 3500, 3319}},
        {"left edge to the border", {187, 374}, {-300, 0}, {0, 681, 4522, 2738}},
        {"top-left to the corner", {187, 124}, {-300, -300}, {0, 0, 4522, 3419}},
        // 25 and -10 screen pixels are 136.5 and -54.6 picture pixels.
        {"move", {400, 300}, {25, -10}, {1158, 626, 3500, 2738}},
        {"move against right and bottom", {400, 300}, {1000, 1000}, {2500, 1262, 3500, 2738}},
        {"move against left and top", {400, 300}, {-1000, -1000}, {0, 0, 3500, 2738}},
    };
    for (const PhotoCase& c : photo_cases) {
        QTest::addRow("photo at 0.18: %s", c.name) << photo << photo_widget << QPoint(0, 0) << photo_crop
                                                    << c.press << c.delta / 2 << c.delta << c.expected << true;
    }
}

void TestCropWidget::drags() {
    QFETCH(QSize, picture_size);
    QFETCH(QSize, widget_size);
    QFETCH(QPoint, offset);
    QFETCH(QRect, start);
    QFETCH(QPoint, press);
    QFETCH(QPoint, via);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QFETCH(bool, drags);

    // The photo-sized cases need no pattern, only the size.
    CropWidget widget(picture_size.width() > 1000 ? plain_picture(picture_size) : picture(picture_size));
    widget.setFixedSize(widget_size);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.size(), widget_size);
    widget.crop_rect = start;
    const qint64 scaled_picture = widget.display_pixmap.cacheKey();
    QSignalSpy spy(&widget, &CropWidget::cropChanged);

    const QPoint origin = offset + press;
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, origin);
    QCOMPARE(bool(widget.dragging), drags);
    move_mouse(widget, origin + via, Qt::LeftButton);
    move_mouse(widget, origin + delta, Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, origin + delta);

    QCOMPARE(widget.crop_rect, expected);
    QCOMPARE(spy.count(), drags ? 2 : 0);
    if (drags) QCOMPARE(spy.last().at(0).toRect(), expected);
    QVERIFY(!widget.dragging);
    QVERIFY(!widget.drag_start_pos);
    QVERIFY(!widget.drag_start_rect);

    // Once released, moves only hover.
    move_mouse(widget, origin + delta + QPoint(-25, 15), Qt::NoButton);
    QCOMPARE(widget.crop_rect, expected);
    QCOMPARE(spy.count(), drags ? 2 : 0);

    // Dragging reuses the picture scaled at the last resize.
    QCOMPARE(widget.display_pixmap.cacheKey(), scaled_picture);
}

void TestCropWidget::hover_cursor_data() {
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Qt::CursorShape>("shape");

    // Picture-relative positions for a 200 x 150 widget (offset (0, 25)).
    QTest::newRow("top-left") << START_CROP << QPoint(50, 25) << Qt::SizeFDiagCursor;
    QTest::newRow("top-right") << START_CROP << QPoint(149, 25) << Qt::SizeBDiagCursor;
    QTest::newRow("bottom-left") << START_CROP << QPoint(50, 74) << Qt::SizeBDiagCursor;
    QTest::newRow("bottom-right") << START_CROP << QPoint(149, 74) << Qt::SizeFDiagCursor;
    QTest::newRow("top") << START_CROP << QPoint(99, 25) << Qt::SizeVerCursor;
    QTest::newRow("bottom") << START_CROP << QPoint(99, 74) << Qt::SizeVerCursor;
    QTest::newRow("left") << START_CROP << QPoint(50, 49) << Qt::SizeHorCursor;
    QTest::newRow("right") << START_CROP << QPoint(149, 49) << Qt::SizeHorCursor;
    QTest::newRow("inside") << START_CROP << QPoint(80, 40) << Qt::SizeAllCursor;
    QTest::newRow("inside beyond hit radius") << START_CROP << QPoint(142, 41) << Qt::SizeAllCursor;
    QTest::newRow("outside") << START_CROP << QPoint(20, 10) << Qt::ArrowCursor;
    QTest::newRow("at hit radius") << START_CROP << QPoint(155, 57) << Qt::SizeHorCursor;
    QTest::newRow("outside beyond hit radius") << START_CROP << QPoint(156, 57) << Qt::ArrowCursor;
    QTest::newRow("narrow rectangle prefers corner") << QRect(100, 50, 24, 100) << QPoint(57, 25)
                                                     << Qt::SizeFDiagCursor;
}

void TestCropWidget::hover_cursor() {
    QFETCH(QRect, start);
    QFETCH(QPoint, pos);
    QFETCH(Qt::CursorShape, shape);

    CropWidget widget(picture(PICTURE));
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.crop_rect = start;
    // A shape the widget never picks, so whatever follows is its own choice.
    widget.setCursor(Qt::CrossCursor);
    move_mouse(widget, QPoint(0, 25) + pos, Qt::NoButton);
    QCOMPARE(widget.cursor().shape(), shape);
    QVERIFY(!widget.dragging);
    QCOMPARE(widget.crop_rect, start);
}

void TestCropWidget::painting_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QColor>("colour");

    // Widget positions for a 200 x 150 widget: the picture covers rows 25 to
    // 124 and the crop is (50, 50)-(149, 99) on screen.
    QTest::newRow("inside") << QPoint(80, 70) << PLAIN;
    QTest::newRow("top band") << QPoint(100, 35) << SHADED;
    QTest::newRow("bottom band") << QPoint(100, 115) << SHADED;
    QTest::newRow("left band") << QPoint(20, 75) << SHADED;
    QTest::newRow("right band") << QPoint(180, 75) << SHADED;
    // The corners belong to the top and bottom bands only: shaded once.
    QTest::newRow("top-left corner area") << QPoint(20, 30) << SHADED;
    QTest::newRow("bottom-right corner area") << QPoint(190, 120) << SHADED;
    QTest::newRow("first picture row") << QPoint(100, 25) << SHADED;
    QTest::newRow("last picture row") << QPoint(100, 124) << SHADED;
    QTest::newRow("last picture column") << QPoint(199, 75) << SHADED;
    QTest::newRow("handle top-left") << QPoint(50, 50) << QColor(Qt::white);
    QTest::newRow("handle top-right") << QPoint(149, 50) << QColor(Qt::white);
    QTest::newRow("handle bottom-left") << QPoint(50, 99) << QColor(Qt::white);
    QTest::newRow("handle bottom-right") << QPoint(149, 99) << QColor(Qt::white);
    QTest::newRow("handle top") << QPoint(99, 50) << QColor(Qt::white);
    QTest::newRow("handle bottom") << QPoint(99, 99) << QColor(Qt::white);
    QTest::newRow("handle left") << QPoint(50, 74) << QColor(Qt::white);
    QTest::newRow("handle right") << QPoint(149, 74) << QColor(Qt::white);
    // The right handle's square starts at its centre minus 5, (144, 69), and
    // its 2-pixel yellow border straddles the square's edges.
    QTest::newRow("handle fill corner") << QPoint(152, 77) << QColor(Qt::white);
    QTest::newRow("handle border") << QPoint(144, 74) << QColor(255, 255, 0);
    QTest::newRow("beside a handle") << QPoint(157, 74) << SHADED;
}

void TestCropWidget::painting() {
    QFETCH(QPoint, pos);
    QFETCH(QColor, colour);

    CropWidget widget(plain_picture(PICTURE));
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.crop_rect = START_CROP;
    const QImage shot = widget.grab().toImage();
    QVERIFY2(near_colour(shot.pixelColor(pos), colour), qPrintable(shot.pixelColor(pos).name()));
}

void TestCropWidget::outline_is_dashed_yellow() {
    CropWidget widget(plain_picture(PICTURE));
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.crop_rect = START_CROP;
    const QImage shot = widget.grab().toImage();

    // Along the top edge (row 50) between the corner and middle handles, a
    // 2-pixel pen covers the edge row or the one above it.
    int yellow = 0;
    int gaps = 0;
    for (int x = 60; x <= 90; ++x) {
        const bool on_line = near_colour(shot.pixelColor(x, 49), QColor(255, 255, 0)) ||
                             near_colour(shot.pixelColor(x, 50), QColor(255, 255, 0));
        on_line ? ++yellow : ++gaps;
    }
    QVERIFY(yellow > 10);
    QVERIFY(gaps > 3);
    // No fill: well inside the outline the picture shows as it is.
    QVERIFY(near_colour(shot.pixelColor(100, 60), PLAIN));
}

void TestCropWidget::signal_carries_crop_rect_on_each_step() {
    CropWidget widget(picture(PICTURE));
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QList<QRect> emitted;
    QList<QRect> held;
    connect(&widget, &CropWidget::cropChanged, &widget, [&](QRect rect) {
        emitted.push_back(rect);
        held.push_back(widget.crop_rect);
    });

    // The right handle of the whole picture is at (199, 49) + offset (0, 25).
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(199, 74));
    for (int dx : {-10, -20, -30}) move_mouse(widget, QPoint(199 + dx, 74), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(169, 74));

    const QList<QRect> expected = {{0, 0, 380, 200}, {0, 0, 360, 200}, {0, 0, 340, 200}};
    QCOMPARE(emitted, expected);
    QCOMPARE(held, expected);
}

void TestCropWidget::right_button_starts_no_drag() {
    CropWidget widget(picture(PICTURE));
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.crop_rect = START_CROP;
    QSignalSpy spy(&widget, &CropWidget::cropChanged);

    // The right handle, (149, 49) + offset (0, 25).
    QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, QPoint(149, 74));
    QVERIFY(!widget.dragging);
    move_mouse(widget, QPoint(179, 74), Qt::RightButton);
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(179, 74));

    QCOMPARE(widget.crop_rect, START_CROP);
    QCOMPARE(spy.count(), 0);
}

void TestCropWidget::right_release_does_not_end_left_drag() {
    CropWidget widget(picture(PICTURE));
    widget.setFixedSize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.crop_rect = START_CROP;

    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(149, 74));
    QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, QPoint(149, 74));
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(149, 74));
    QCOMPARE(widget.dragging, std::optional<QString>(QStringLiteral("right")));
    move_mouse(widget, QPoint(179, 74), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(179, 74));

    QCOMPARE(widget.crop_rect, QRect(100, 50, 260, 100));
}

void TestCropWidget::resize_keeps_crop_rect() {
    CropWidget widget(picture(PICTURE));
    widget.resize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.size(), QSize(200, 150));
    widget.crop_rect = START_CROP;
    QCOMPARE(widget.get_display_rect(), QRect(50, 25, 100, 50));

    // 400 x 300 shows the picture at full size, offset (0, 50).
    widget.resize(400, 300);
    QTRY_COMPARE(widget.size(), QSize(400, 300));
    QCOMPARE(widget.display_pixmap.size(), QSize(400, 200));
    QCOMPARE(widget.scale_factor, 1.0);
    QCOMPARE(widget.crop_rect, START_CROP);
    QCOMPARE(widget.get_display_rect(), START_CROP);

    // The right handle has moved with the rescale: (299, 99) + (0, 50).
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(299, 149));
    move_mouse(widget, QPoint(309, 149), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(309, 149));
    QCOMPARE(widget.crop_rect, QRect(100, 50, 210, 100));
}

void TestCropWidget::resize_ignored_while_rescaling() {
    CropWidget widget(picture(PICTURE));
    widget.resize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.size(), QSize(200, 150));

    widget._is_resizing = true;
    widget.resize(400, 300);
    QTRY_COMPARE(widget.size(), QSize(400, 300));
    QCOMPARE(widget.display_pixmap.size(), QSize(200, 100));
    QCOMPARE(widget.scale_factor, 0.5);

    widget._is_resizing = false;
    widget.scale_image_to_fit();
    QCOMPARE(widget.display_pixmap.size(), QSize(400, 200));
    QCOMPARE(widget.scale_factor, 1.0);
}

// On a scale-2 screen (the suite runs there too, see tests/CMakeLists.txt)
// a picture of exactly the widget's device size is shown pixel for pixel:
// neighbouring device columns differ as the picture's do, not in pairs.
void TestCropWidget::preview_is_drawn_in_device_pixels() {
    const QSize widget_size(200, 150);
    CropWidget probe{QPixmap()};
    const double ratio = probe.devicePixelRatioF();
    // Fitted into 200 x 150 the picture is 200 x 100 logical pixels.
    const QSize device = (QSizeF(200, 100) * ratio).toSize();
    const QImage source = fixtures::pattern(device.width(), device.height()).convertToFormat(QImage::Format_RGB32);
    CropWidget widget(QPixmap::fromImage(source));
    widget.setFixedSize(widget_size);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.sizeHint(), QSize(200, 100));
    QCOMPARE(widget.scale_factor, 1 / ratio);
    const QImage grab = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(grab.size(), (QSizeF(widget_size) * ratio).toSize());
    // Inside the outline and the handles on the picture's border.
    const int margin = int(12 * ratio);
    const QPoint corner = QPoint(0, 25) * ratio;
    int paired_columns = 0;
    for (int y = margin; y < device.height() - margin; ++y) {
        for (int x = margin; x < device.width() - margin; ++x) {
            const QRgb shown = grab.pixel(corner + QPoint(x, y));
            QVERIFY2(shown == source.pixel(x, y),
                     qPrintable(QStringLiteral("device pixel %1,%2 of the picture is not the picture's").arg(x).arg(y)));
            if (x > margin && shown == grab.pixel(corner + QPoint(x - 1, y))) ++paired_columns;
        }
    }
    QCOMPARE(paired_columns, 0);
}

// A small picture enlarged in the preview shows each of its pixels as a
// square of its own colour, as the main view does above 100 %: no colour
// between two neighbours, whatever the device pixel ratio.
void TestCropWidget::enlarged_preview_is_sharp_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("widget_size");
    QTest::newRow("whole steps") << QSize(4, 3) << QSize(400, 300);
    QTest::newRow("uneven steps") << QSize(7, 5) << QSize(333, 251);
    QTest::newRow("one pixel wider") << QSize(50, 40) << QSize(51, 300);
}

void TestCropWidget::enlarged_preview_is_sharp() {
    QFETCH(QSize, picture);
    QFETCH(QSize, widget_size);
    QImage source(picture, QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Neighbours far apart, so any blend between them is a new colour.
            const QRgb colour = qRgb((x * 97 + y * 31) % 256, (x + y) % 2 ? 255 : 0, (x * 53 + y * 151) % 256);
            source.setPixel(x, y, colour);
            colours.insert(colour);
        }
    }
    CropWidget widget(QPixmap::fromImage(source));
    widget.resize(widget_size);
    widget.scale_image_to_fit();
    const QImage shown = widget.display_pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shown.width() > picture.width());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            QVERIFY2(colours.contains(shown.pixel(x, y)),
                     qPrintable(QStringLiteral("device pixel %1,%2 blends picture pixels").arg(x).arg(y)));
        }
    }
    // Still the whole picture, corner to corner.
    QCOMPARE(shown.pixel(0, 0), source.pixel(0, 0));
    QCOMPARE(shown.pixel(shown.width() - 1, shown.height() - 1),
             source.pixel(picture.width() - 1, picture.height() - 1));
}

void TestCropWidget::dialog_opens_within_the_screen_with_full_picture_info() {
    CropDialog dialog(picture(QSize(640, 480)));
    QCOMPARE(dialog.crop_info->text(), info_text(640, 480, 0, 0));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Crop Image"));
    QCOMPARE(dialog.minimumSize(), QSize(600, 400));

    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Drag the handles to adjust the crop area")));
    auto* scroll_area = dialog.findChild<QScrollArea*>();
    QVERIFY(scroll_area);
    QVERIFY(scroll_area->widgetResizable());
    QCOMPARE(scroll_area->widget(), dialog.crop_widget);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    // A window to work in, not the whole screen: all of it on the screen,
    // with room around it, and never below its minimum.
    const QRect available = dialog.screen()->availableGeometry();
    QVERIFY(!dialog.isMaximized());
    QVERIFY(available.contains(dialog.frameGeometry()));
    QVERIFY(dialog.width() < available.width() && dialog.height() < available.height());
    QVERIFY(dialog.width() >= 600 && dialog.height() >= 400);
    QCOMPARE(dialog.crop_info->text(), info_text(640, 480, 0, 0));
    QCOMPARE(dialog.get_crop_rect(), QRect(0, 0, 640, 480));
}

void TestCropWidget::dialog_info_follows_drag() {
    CropDialog dialog(picture(QSize(640, 480)));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();

    CropWidget& widget = *dialog.crop_widget;
    const QSize shown = widget.display_pixmap.size();
    QVERIFY(shown.width() > 100 && shown.height() > 100);
    // The whole picture's top-left handle sits on the picture's corner.
    const QPoint corner((widget.width() - shown.width()) / 2, (widget.height() - shown.height()) / 2);

    // Unequal steps in x and y, so the label cannot mix up the two.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, corner);
    move_mouse(widget, corner + QPoint(20, 10), Qt::LeftButton);
    const QRect first = widget.crop_rect;
    QVERIFY(first.x() > first.y() && first.y() > 0);
    QCOMPARE(dialog.crop_info->text(), info_text(first.width(), first.height(), first.x(), first.y()));

    move_mouse(widget, corner + QPoint(40, 20), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, corner + QPoint(40, 20));
    const QRect second = widget.crop_rect;
    QVERIFY(second.x() > first.x() && second.y() > first.y());
    QCOMPARE(dialog.crop_info->text(), info_text(second.width(), second.height(), second.x(), second.y()));
    QCOMPARE(dialog.get_crop_rect(), second);
}

// The size the user gave the dialog stays when it shows again.
void TestCropWidget::dialog_second_show_keeps_its_size() {
    CropDialog dialog(picture(QSize(640, 480)));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize given = dialog.size() - QSize(30, 20);
    dialog.resize(given);
    QCoreApplication::processEvents();
    QCOMPARE(dialog.size(), given);
    dialog.hide();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    QCOMPARE(dialog.size(), given);
}

void TestCropWidget::dialog_buttons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
}

void TestCropWidget::dialog_buttons() {
    QFETCH(int, button);
    QFETCH(int, result);

    CropDialog dialog(picture(QSize(640, 480)));
    bool clicked = false;
    modal::on_next([&](QWidget* widget) {
        QDialogButtonBox* box = button_box(widget);
        QAbstractButton* target = box ? box->button(QDialogButtonBox::StandardButton(button)) : nullptr;
        if (!target) {
            widget->close();
            return;
        }
        clicked = true;
        target->click();
    });
    QCOMPARE(dialog.exec(), result);
    QVERIFY(clicked);
    QCOMPARE(dialog.get_crop_rect(), QRect(0, 0, 640, 480));
}

QTEST_MAIN(TestCropWidget)
#include "test_crop_widget.moc"
