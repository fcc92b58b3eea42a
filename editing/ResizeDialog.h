#pragma once

#include <QDialog>
#include <QSize>

class QPushButton;
class QShowEvent;
class QSpinBox;

// Asks for a new width and height in pixels, optionally locked to the
// aspect ratio. Built from the image's size.
class ResizeDialog : public QDialog {
    Q_OBJECT

public:
    ResizeDialog(int current_width, int current_height, QWidget* parent = nullptr);

    // (width field value, height field value).
    QSize get_size() const;
    void apply_dark_theme();

    int current_width;
    int current_height;
    double aspect_ratio;
    bool lock_aspect = true;
    QSpinBox* width_spin = nullptr;
    QSpinBox* height_spin = nullptr;
    QPushButton* lock_check = nullptr;

protected:
    // Opens with the width's text selected: what the user types replaces it.
    void showEvent(QShowEvent* event) override;

public Q_SLOTS:
    void toggle_lock();
    void on_width_changed(int value);
    void on_height_changed(int value);
};
