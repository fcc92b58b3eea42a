/*
 * Shows a message box whose text is set as plain text, never read as rich text, with the standard
 * buttons and default the caller asks for, and returns the standard button that was pressed.
 */
#include "document/PlainMessageBox.h"

#include <QDialogButtonBox>
#include <QPushButton>

QMessageBox::StandardButton show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, QString(), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // Buttons in Qt's own order; the default is the one asked for, else the
    // first that accepts, as QMessageBox's static helpers choose it.
    const auto* button_box = box.findChild<QDialogButtonBox*>();
    // Walks the standard button bits from lowest to highest. Example: Yes|No with default No adds
    // Yes, then adds No and makes it the default. With NoButton as the default, the first button
    // in AcceptRole becomes it; once one is set, later buttons skip the check.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const auto standard = QMessageBox::StandardButton(uint(buttons) & mask);
        if (standard == QMessageBox::NoButton) continue;
        QPushButton* button = box.addButton(standard);
        if (box.defaultButton()) continue;
        const bool chosen = default_button == QMessageBox::NoButton
                                ? button_box && button_box->buttonRole(button) == QDialogButtonBox::AcceptRole
                                : standard == default_button;
        if (chosen) box.setDefaultButton(button);
    }
    // A result of -1 from exec() reaches the caller as Cancel.
    if (box.exec() == -1) return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}
