#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// Acts on the next modal widget (file dialog, message box, our own dialogs)
// once it is up, from the event loop that its exec() runs. Lets tests drive
// the real dialogs without any seam in the program.
namespace modal {

// What a message box said, recorded when it was answered.
struct MessageRecord {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs `action` on the next modal widget that appears. Gives up silently
// after `timeout_ms`; the test's own checks then fail.
void on_next(std::function<void(QWidget*)> action, int timeout_ms = 10000);

// Answers the next file dialog with `path`; an empty path cancels it.
void answer_file_dialog(const QString& path);

// Answers the next message box with `button` (or Escape when `button` is
// QMessageBox::Escape) and records what it showed.
std::shared_ptr<MessageRecord> answer_message_box(QMessageBox::StandardButton button);
std::shared_ptr<MessageRecord> press_escape_on_message_box();

}  // namespace modal
