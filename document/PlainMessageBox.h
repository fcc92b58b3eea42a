#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Modal message boxes that show their text as it is. QMessageBox's static
// helpers guess the format and would render a file name like "<b>Big.icns"
// or a library's message as markup; these take the same kind, title, text,
// buttons and default button, run the box the same way, and give the same
// answer (Cancel when the box is closed without a button).
QMessageBox::StandardButton show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button);

inline QMessageBox::StandardButton plain_critical(QWidget* parent, const QString& title, const QString& text) {
    return show_plain_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

inline QMessageBox::StandardButton plain_warning(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                 QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    return show_plain_box(parent, QMessageBox::Warning, title, text, buttons, default_button);
}

inline QMessageBox::StandardButton plain_question(
    QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No),
    QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    return show_plain_box(parent, QMessageBox::Question, title, text, buttons, default_button);
}
