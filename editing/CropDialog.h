#pragma once

#include "view/TransparencyBackground.h"

#include <QDialog>
#include <QPixmap>
#include <QRect>

class CropWidget;
class QLabel;

// A dialog around CropWidget, large but within the screen. Built from the
// full-resolution display bitmap, so the rectangle it reports is in image
// pixels.
class CropDialog : public QDialog {
    Q_OBJECT

public:
    // `background` shows through transparent pixels, as in the main view.
    explicit CropDialog(const QPixmap& pixmap, QWidget* parent = nullptr,
                        TransparencyBackground background = TransparencyBackground::white);

    QRect get_crop_rect() const;
    void update_crop_info(const QRect& rect);
    void apply_dark_theme();

    CropWidget* crop_widget = nullptr;
    QLabel* crop_info = nullptr;

public Q_SLOTS:
    void on_crop_changed(QRect rect);
};
