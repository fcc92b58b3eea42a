// The edit dialogs' dark style sheets: what they draw, not what they say.

#include "app/DarkPalette.h"
#include "editing/ConvertDialog.h"
#include "editing/DPIDialog.h"
#include "editing/ResizeDialog.h"

#include <QApplication>
#include <QImage>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Pixels of `area` in `image` that are near white.
int white_pixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() > 200 && colour.blue() > 200) ++count;
        }
    }
    return count;
}

QRect step_button(QSpinBox* spin, QStyle::SubControl control) {
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    option.frame = true;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, control, spin);
}

// Builds a dialog and names the spin box to look at.
using DialogWithSpin = std::pair<std::unique_ptr<QDialog>, QSpinBox*>;
using MakeDialog = std::function<DialogWithSpin()>;

template <typename Dialog, typename... Args>
MakeDialog make(QSpinBox* Dialog::*spin, Args... args) {
    return [=] {
        auto dialog = std::make_unique<Dialog>(args...);
        QSpinBox* box = (*dialog).*spin;
        return DialogWithSpin(std::move(dialog), box);
    };
}

}  // namespace

Q_DECLARE_METATYPE(MakeDialog)

class TestDialogTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { apply_dark_application_style(); }
    void spin_boxes_show_their_arrows_data();
    void spin_boxes_show_their_arrows();
};

void TestDialogTheme::spin_boxes_show_their_arrows_data() {
    QTest::addColumn<MakeDialog>("make_dialog");
    QTest::newRow("resize") << make(&ResizeDialog::width_spin, 1000, 500);
    QTest::newRow("dpi") << make(&DPIDialog::dpi_x_spin, Resolution{72, 72}, QSize(1000, 800));
    QTest::newRow("convert") << make(&ConvertDialog::quality_spin, QStringLiteral("JPEG"));
}

// A border in a spin box's sheet once took the style's step buttons with
// it: two dark squares with no arrow, nothing telling the user to click.
void TestDialogTheme::spin_boxes_show_their_arrows() {
    QFETCH(MakeDialog, make_dialog);
    auto [dialog, spin] = make_dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QImage drawn = spin->grab().toImage();
    for (const QStyle::SubControl control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect button = step_button(spin, control);
        QVERIFY2(button.width() >= 8 && button.height() >= 4, "the step button has no room");
        QVERIFY2(white_pixels(drawn, button) >= 3, "no arrow drawn in the step button");
    }
}

QTEST_MAIN(TestDialogTheme)
#include "test_dialog_theme.moc"
