#pragma once

#include "imaging/RasterImage.h"

#include <QDialog>
#include <QSize>
#include <utility>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Asks for a new horizontal and vertical resolution, directly or from
// presets, and whether to resample so the print size stays; a live preview
// states the outcome. Built from the image's resolution and pixel size.
class DPIDialog : public QDialog {
    Q_OBJECT

public:
    explicit DPIDialog(Resolution current_dpi = Resolution{}, QSize image_size = QSize(1, 1),
                       QWidget* parent = nullptr);

    // (X field value, Y field value).
    std::pair<int, int> get_dpi() const;
    bool should_resample() const;
    // The pixel size the image will have: its own without resampling.
    QSize get_new_dimensions() const;
    void apply_dark_theme();

    Resolution current_dpi;
    int image_width = 1;
    int image_height = 1;
    QSpinBox* dpi_x_spin = nullptr;
    QSpinBox* dpi_y_spin = nullptr;
    QPushButton* resample_check = nullptr;
    QLabel* preview_label = nullptr;
    QDialogButtonBox* buttons = nullptr;

public Q_SLOTS:
    void update_preview();
    void toggle_resample();
    void set_preset(int dpi);
};
