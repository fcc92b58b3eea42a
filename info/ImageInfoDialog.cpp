/*
 * Lays out a heading, a two-column form and an OK button in one vertical layout. The form's rows
 * come from image_info_rows in the order it returns them, each key built by _create_label and each
 * value by _create_value, and one display profile row follows them. Both helpers parent their
 * labels to the dialog, so the labels go when the dialog goes. The dark style sheet is set last,
 * over the whole dialog.
 */
#include "info/ImageInfoDialog.h"

#include "imaging/DisplayColour.h"
#include "info/InfoText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

ImageInfoDialog::ImageInfoDialog(const RasterImage& image, const QString& file_path, QWidget* parent, int frames)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Image Information"));
    setMinimumWidth(500);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Image Details"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #ffffff;"));
    layout->addWidget(heading);
    layout->addSpacing(10);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    for (const InfoRow& row : image_info_rows(image, file_path, frames)) {
        // Each key is a grey bold label and each value a white wrapping label, so the two columns
        // read apart.
        form->addRow(_create_label(row.key), _create_value(row.value));
    }
    // What the screen shows the picture through: a fact of this run, not
    // of the file, so it comes last.
    form->addRow(_create_label(QStringLiteral("Display Profile:")),
                 _create_value(display_profile_description(display_colour().display_profile)));
    layout->addLayout(form);
    layout->addSpacing(10);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The box holds only an Ok button, so accepted is the only signal that needs a connection.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    apply_dark_theme();
}

QLabel* ImageInfoDialog::_create_label(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setStyleSheet(QStringLiteral("color: #aaaaaa; font-weight: bold;"));
    return label;
}

// Values wrap so that a long location stays inside the 500-pixel minimum width. They can be
// selected with the mouse for copying but not edited.
QLabel* ImageInfoDialog::_create_value(const QString& text) {
    auto* label = new QLabel(this);
    // File names are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: #ffffff;"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void ImageInfoDialog::apply_dark_theme() {
    setStyleSheet(QStringLiteral("QDialog { background-color: #2b2b2b; color: #ffffff; } QLabel { color: #ffffff; }"));
}
