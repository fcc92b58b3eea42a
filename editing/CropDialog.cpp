#include "editing/CropDialog.h"

#include "editing/CropWidget.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QSize PREFERRED_SIZE(1200, 800);

}  // namespace

CropDialog::CropDialog(const QPixmap& pixmap, QWidget* parent, TransparencyBackground background) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Crop Image"));
    setMinimumSize(600, 400);
    // Room to work in, yet a window of its own: at most nine tenths of the
    // free area of the screen it opens on, frame and all.
    const QScreen* where = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = where->availableGeometry().size() * 0.9;
    resize(PREFERRED_SIZE.boundedTo(room).expandedTo(minimumSize()));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Drag the handles to adjust the crop area"), this));

    crop_widget = new CropWidget(pixmap);
    crop_widget->transparency_background = background;
    connect(crop_widget, &CropWidget::cropChanged, this, &CropDialog::on_crop_changed);
    auto* scroll_area = new QScrollArea(this);
    // Resizable so the selector always fills the visible area and rescales
    // the picture to it, rather than showing it at full size with scroll bars.
    scroll_area->setWidgetResizable(true);
    scroll_area->setWidget(crop_widget);
    // setWidget() makes the widget paint the light default palette around
    // the picture; the themed scroll area behind it is what should show.
    crop_widget->setAutoFillBackground(false);
    layout->addWidget(scroll_area);

    crop_info = new QLabel(this);
    update_crop_info(crop_widget->crop_rect);
    layout->addWidget(crop_info);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    apply_dark_theme();
}

QRect CropDialog::get_crop_rect() const {
    return crop_widget->crop_rect;
}

void CropDialog::on_crop_changed(QRect rect) {
    update_crop_info(rect);
}

void CropDialog::update_crop_info(const QRect& rect) {
    crop_info->setText(QStringLiteral("Crop Area: %1 x %2 pixels (X: %3, Y: %4) - Original Image Coordinates")
                           .arg(rect.width())
                           .arg(rect.height())
                           .arg(rect.x())
                           .arg(rect.y()));
}

void CropDialog::apply_dark_theme() {
    setStyleSheet(QStringLiteral("QDialog { background-color: #2b2b2b; color: #ffffff; }"
                                 "QLabel { color: #ffffff; }"));
}
