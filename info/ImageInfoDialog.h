#pragma once

#include "imaging/RasterImage.h"

#include <QDialog>
#include <QString>

class QLabel;

// Help ▸ Image Information: a read-only list of the file's and the image's
// properties whose values can be selected and copied with the mouse.
class ImageInfoDialog : public QDialog {
    Q_OBJECT

public:
    // `frames`: how many frames or pages the file holds.
    ImageInfoDialog(const RasterImage& image, const QString& file_path, QWidget* parent = nullptr, int frames = 1);

private:
    QLabel* _create_label(const QString& text);
    QLabel* _create_value(const QString& text);
    void apply_dark_theme();
};
