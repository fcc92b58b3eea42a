#include "editing/ConvertDialog.h"

#include "editing/SpinBoxArrows.h"
#include "editing/SupportedFormats.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>

namespace {

constexpr int DEFAULT_QUALITY = 95;

}  // namespace

ConvertDialog::ConvertDialog(const QString& current_format, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Convert Image Format"));
    // Wide enough for its title; as tall as what it holds, nothing more.
    setMinimumWidth(400);

    auto* layout = new QFormLayout(this);

    format_combo = new QComboBox(this);
    format_combo->setMinimumWidth(200);
    for (const SupportedFormat& format : SUPPORTED_FORMATS) format_combo->addItem(format.name);
    format_combo->setCurrentText(preselected_format(current_format));
    layout->addRow(QStringLiteral("Convert to:"), format_combo);

    quality_group = new QGroupBox(QStringLiteral("Quality Settings"), this);
    auto* quality_layout = new QFormLayout(quality_group);
    quality_spin = new QSpinBox(quality_group);
    quality_spin->setRange(1, 100);
    quality_spin->setValue(DEFAULT_QUALITY);
    quality_layout->addRow(QStringLiteral("Quality (1-100):"), quality_spin);
    layout->addRow(quality_group);

    connect(format_combo, &QComboBox::currentTextChanged, this, &ConvertDialog::update_quality_visibility);
    update_quality_visibility(format_combo->currentText());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);

    apply_dark_theme();
}

QString ConvertDialog::get_format() const { return format_combo->currentText(); }

int ConvertDialog::get_quality() const { return quality_spin->value(); }

void ConvertDialog::update_quality_visibility(const QString& format_name) {
    quality_group->setVisible(format_name == QLatin1String("JPEG") || format_name == QLatin1String("WEBP"));
    // Shown, the dialog follows the settings as they come and go; before
    // that, showing it sizes it to them.
    if (isVisible()) adjustSize();
}

void ConvertDialog::apply_dark_theme() {
    // The arrow is drawn from borders: the white top border of a zero-size
    // box, mitred against its two side borders, is a small downward
    // triangle. Qt draws an edge next to a transparent one as a full
    // rectangle, so the sides take the control's own colour instead.
    setStyleSheet(QStringLiteral("QDialog { background-color: #2b2b2b; color: #ffffff; }"
                                 "QLabel, QGroupBox { color: #ffffff; }"
                                 "QComboBox, QSpinBox { background-color: #3c3c3c; color: #ffffff; "
                                 "border: 1px solid #555555; padding: 3px; }"
                                 "QComboBox::drop-down { border: none; }"
                                 "QComboBox::down-arrow { image: none; border-left: 5px solid #3c3c3c; "
                                 "border-right: 5px solid #3c3c3c; border-top: 5px solid #ffffff; width: 0px; height: 0px; }") + SPIN_BOX_ARROWS);
}
