/*
 * Builds a dialog with two resolution fields, preset buttons that set both, a checkable button
 * used as the resample toggle, and a rich-text preview. Changing either field, or clicking the
 * toggle, runs update_preview. It rewrites the preview from the DpiPreview helpers and disables OK
 * while resampling would give a size those helpers refuse. After exec the caller reads get_dpi,
 * should_resample and get_new_dimensions. These all work from the raw current_dpi and the stored
 * pixel size.
 */
#include "editing/DPIDialog.h"

#include "editing/DpiPreview.h"
#include "editing/SpinBoxArrows.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// These are the same bounds dpi_field_start clamps to, so a starting value always fits the field.
constexpr int MIN_DPI = 1;
constexpr int MAX_DPI = 5000;
constexpr int PRESETS[] = {72, 96, 150, 300, 600};

const QString RESAMPLE_OFF = QStringLiteral("☐ Resample Image (change pixel dimensions)");
const QString RESAMPLE_ON = QStringLiteral("☑ Resample Image (change pixel dimensions)");

}  // namespace

DPIDialog::DPIDialog(Resolution current_dpi, QSize image_size, QWidget* parent)
    : QDialog(parent), current_dpi(current_dpi), image_width(image_size.width()), image_height(image_size.height()) {
    setWindowTitle(QStringLiteral("Change DPI"));
    setMinimumSize(450, 300);

    auto* layout = new QVBoxLayout(this);

    auto* info = new QLabel(dpi_info_text(image_size, current_dpi), this);
    info->setStyleSheet(QStringLiteral("QLabel { color: #aaaaaa; padding: 5px; }"));
    layout->addWidget(info);

    auto* form = new QFormLayout;
    dpi_x_spin = new QSpinBox(this);
    dpi_x_spin->setRange(MIN_DPI, MAX_DPI);
    // For example, a stored 0 starts at 72, 299.6 starts at 300, and 8000 starts at 5000.
    dpi_x_spin->setValue(dpi_field_start(current_dpi.x));
    form->addRow(QStringLiteral("DPI X:"), dpi_x_spin);
    dpi_y_spin = new QSpinBox(this);
    dpi_y_spin->setRange(MIN_DPI, MAX_DPI);
    dpi_y_spin->setValue(dpi_field_start(current_dpi.y));
    form->addRow(QStringLiteral("DPI Y:"), dpi_y_spin);
    layout->addLayout(form);

    auto* presets = new QHBoxLayout;
    auto* presets_label = new QLabel(QStringLiteral("Presets:"), this);
    presets_label->setStyleSheet(QStringLiteral("QLabel { color: #aaaaaa; }"));
    presets->addWidget(presets_label);
    for (const int dpi : PRESETS) {
        auto* button = new QPushButton(QString::number(dpi), this);
        connect(button, &QPushButton::clicked, this, [this, dpi] { set_preset(dpi); });
        presets->addWidget(button);
    }
    layout->addLayout(presets);

    layout->addSpacing(10);

    // A checkable push button stands in for a checkbox, and its box glyph lives in the text.
    // toggle_resample swaps the text to match the checked state.
    resample_check = new QPushButton(RESAMPLE_OFF, this);
    resample_check->setCheckable(true);
    resample_check->setChecked(false);
    resample_check->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; background-color: #3c3c3c;"
                                                 " border: 1px solid #555555; }"
                                                 "QPushButton:checked { background-color: #4a4a4a; }"));
    // For a checkable button, clicked is emitted after the state flips, so toggle_resample reads
    // the new state.
    connect(resample_check, &QPushButton::clicked, this, &DPIDialog::toggle_resample);
    layout->addWidget(resample_check);

    preview_label = new QLabel(this);
    preview_label->setWordWrap(true);
    preview_label->setTextFormat(Qt::RichText);
    preview_label->setStyleSheet(QStringLiteral("QLabel { color: #ffdd00; padding: 10px; background-color: #3c3c3c;"
                                                " border-radius: 3px; }"));
    layout->addWidget(preview_label);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The fields have their starting values; from now on every change
    // updates the preview, which starts filled.
    connect(dpi_x_spin, &QSpinBox::valueChanged, this, &DPIDialog::update_preview);
    connect(dpi_y_spin, &QSpinBox::valueChanged, this, &DPIDialog::update_preview);
    update_preview();

    apply_dark_theme();
}

std::pair<int, int> DPIDialog::get_dpi() const { return {dpi_x_spin->value(), dpi_y_spin->value()}; }

bool DPIDialog::should_resample() const { return resample_check->isChecked(); }

QSize DPIDialog::get_new_dimensions() const {
    const QSize size(image_width, image_height);
    // For example, 1000×500 pixels at 72 DPI made 300 gives 4167×2083: 1000/72×300 is 4166.67, and
    // 500/72×300 is 2083.33, each rounded.
    return should_resample() ? resampled_size(size, current_dpi, dpi_x_spin->value(), dpi_y_spin->value()) : size;
}

void DPIDialog::update_preview() {
    const QSize size(image_width, image_height);
    preview_label->setText(
        dpi_preview_text(size, current_dpi, dpi_x_spin->value(), dpi_y_spin->value(), should_resample()));
    // A size the program cannot hold is refused here, where the preview
    // says why, rather than by an error after OK.
    const bool refused = should_resample() &&
                         !resampled_size_refusal(size, current_dpi, dpi_x_spin->value(), dpi_y_spin->value()).isEmpty();
    // Without resampling the pixels stay as they are, so OK is never disabled whatever the fields
    // hold.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!refused);
}

void DPIDialog::toggle_resample() {
    resample_check->setText(resample_check->isChecked() ? RESAMPLE_ON : RESAMPLE_OFF);
    update_preview();
}

void DPIDialog::set_preset(int dpi) {
    // Each setValue that changes a value runs update_preview, so the first pass shows the new X
    // with the old Y; only the second pass sees both values.
    dpi_x_spin->setValue(dpi);
    dpi_y_spin->setValue(dpi);
}

// The sheets set directly on the info label, presets label, resample button and preview label take
// precedence over these dialog-wide rules for those widgets.
void DPIDialog::apply_dark_theme() {
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #2b2b2b; color: #ffffff; }"
        "QLabel { color: #ffffff; }"
        "QSpinBox { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 3px; }"
        "QPushButton { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 5px;"
        " min-width: 50px; }"
        "QPushButton:hover { background-color: #4c4c4c; }") + SPIN_BOX_ARROWS);
}
