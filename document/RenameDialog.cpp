#include "document/RenameDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

RenameDialog::RenameDialog(const QString& file_name, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rename"));
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("New name:"), this));
    name_edit = new QLineEdit(file_name, this);
    // A leading dot starts a hidden file's name, not its extension.
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    name_edit->setSelection(0, dot > 0 ? int(dot) : int(file_name.size()));
    layout->addWidget(name_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    apply_dark_theme();
}

QString RenameDialog::get_name() const { return name_edit->text(); }

void RenameDialog::apply_dark_theme() {
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #2b2b2b; color: #ffffff; }"
        "QLabel { color: #ffffff; }"
        "QLineEdit { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 3px; }"
        "QPushButton { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 5px;"
        " min-width: 50px; }"
        "QPushButton:hover { background-color: #4c4c4c; }"));
}
