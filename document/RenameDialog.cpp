/*
 * Shows a line edit holding the current name, with OK accepting and Cancel rejecting the dialog;
 * get_name reads the text back after exec. split_extension cuts at the last dot. The style sheet
 * is set on the dialog, so it styles the label, edit and buttons too.
 */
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
    // "photo.png" selects "photo"; "archive.tar.gz" selects "archive.tar"; ".bashrc" selects
    // everything.
    name_edit->setSelection(0, int(split_extension(file_name).first.size()));
    layout->addWidget(name_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    apply_dark_theme();
}

QString RenameDialog::get_name() const { return name_edit->text(); }

std::pair<QString, QString> RenameDialog::split_extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot (-1) or only a leading one (0) means no extension, so ".bashrc" stays whole as the
    // name.
    if (dot <= 0) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

void RenameDialog::apply_dark_theme() {
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #2b2b2b; color: #ffffff; }"
        "QLabel { color: #ffffff; }"
        "QLineEdit { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 3px; }"
        "QPushButton { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 5px;"
        " min-width: 50px; }"
        "QPushButton:hover { background-color: #4c4c4c; }"));
}
