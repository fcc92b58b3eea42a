#include "editing/ResizeDialog.h"

#include "editing/SpinBoxArrows.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

namespace {

constexpr int MIN_SIDE = 1;
constexpr int MAX_SIDE = 10000;

const QString LOCKED = QStringLiteral("🔒 Aspect Ratio: Locked");
const QString UNLOCKED = QStringLiteral("🔓 Aspect Ratio: Unlocked");

// Sets `spin` to `value` (clamped into its range) unless it shows that
// already, without emitting its change signal, so the field that led does
// not hear back from the one that follows.
void follow(QSpinBox* spin, double value) {
    const double cut = std::trunc(value);
    if (double(spin->value()) == cut) return;
    const QSignalBlocker blocker(spin);
    spin->setValue(int(std::clamp(cut, double(spin->minimum()), double(spin->maximum()))));
}

}  // namespace

ResizeDialog::ResizeDialog(int current_width, int current_height, QWidget* parent)
    : QDialog(parent),
      current_width(current_width),
      current_height(current_height),
      aspect_ratio(double(current_width) / current_height) {
    setWindowTitle(QStringLiteral("Resize Image"));
    setMinimumSize(350, 200);

    auto* form = new QFormLayout(this);

    // Each field gets its value before its signal is connected, so building
    // the dialog runs no handler.
    width_spin = new QSpinBox(this);
    width_spin->setRange(MIN_SIDE, MAX_SIDE);
    width_spin->setValue(current_width);
    // Each typed digit is a new value, so a locked height follows it at once.
    width_spin->setKeyboardTracking(true);
    connect(width_spin, &QSpinBox::valueChanged, this, &ResizeDialog::on_width_changed);
    form->addRow(QStringLiteral("Width (px):"), width_spin);

    height_spin = new QSpinBox(this);
    height_spin->setRange(MIN_SIDE, MAX_SIDE);
    height_spin->setValue(current_height);
    height_spin->setKeyboardTracking(true);
    connect(height_spin, &QSpinBox::valueChanged, this, &ResizeDialog::on_height_changed);
    form->addRow(QStringLiteral("Height (px):"), height_spin);

    lock_check = new QPushButton(LOCKED, this);
    lock_check->setCheckable(true);
    lock_check->setChecked(true);
    connect(lock_check, &QPushButton::clicked, this, &ResizeDialog::toggle_lock);
    form->addRow(new QLabel(this), lock_check);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    apply_dark_theme();
}

void ResizeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus alone leaves the caret before the old digits, so typing "1000"
    // would read "10001600", out of range, and the first digit be refused.
    width_spin->setFocus(Qt::OtherFocusReason);
    width_spin->selectAll();
}

QSize ResizeDialog::get_size() const { return QSize(width_spin->value(), height_spin->value()); }

void ResizeDialog::toggle_lock() {
    lock_aspect = lock_check->isChecked();
    if (lock_aspect) {
        lock_check->setText(LOCKED);
        aspect_ratio = double(width_spin->value()) / height_spin->value();
    } else {
        lock_check->setText(UNLOCKED);
    }
}

void ResizeDialog::on_width_changed(int value) {
    if (lock_aspect) follow(height_spin, value / aspect_ratio);
}

void ResizeDialog::on_height_changed(int value) {
    if (lock_aspect) follow(width_spin, value * aspect_ratio);
}

void ResizeDialog::apply_dark_theme() {
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #2b2b2b; color: #ffffff; }"
        "QLabel { color: #ffffff; }"
        "QSpinBox { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 3px; }"
        "QPushButton { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 5px; }"
        "QPushButton:hover { background-color: #4c4c4c; }") + SPIN_BOX_ARROWS);
}
