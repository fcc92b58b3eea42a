#pragma once

#include <QList>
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
    // How the box read its text: Qt::PlainText shows a file name such as
    // "<b>Big.icns" as it is.
    Qt::TextFormat format = Qt::AutoText;
};

// Runs `action` on the next modal widget that appears. Gives up silently
// after `timeout_ms`; the test's own checks then fail.
void on_next(std::function<void(QWidget*)> action, int timeout_ms = 10000);

// The same for the next modal widget of type T (a QFileDialog, a
// QMessageBox, one of our dialogs), leaving other modal widgets alone, so
// answers for a file dialog and the message box after it can be queued
// together.
template <typename T>
void on_next_of(std::function<void(T*)> action, int timeout_ms = 10000);

// Answers the next file dialog with `path`; an empty path cancels it.
void answer_file_dialog(const QString& path);

// Answers the next message box with `button` (or Escape when `button` is
// QMessageBox::Escape) and records what it showed.
std::shared_ptr<MessageRecord> answer_message_box(QMessageBox::StandardButton button);
std::shared_ptr<MessageRecord> press_escape_on_message_box();

// Answers the next message boxes one after another, the first with the
// first button and so on (a question, then the error box after it).
QList<std::shared_ptr<MessageRecord>> answer_message_boxes(const QList<QMessageBox::StandardButton>& buttons);

// Drops every answer still waiting for its widget; call it between tests so
// an answer one test did not use never reaches the next test's dialog.
void cancel_pending();

// Implementation detail of on_next_of.
void poll_until(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> action, int timeout_ms);

template <typename T>
void on_next_of(std::function<void(T*)> action, int timeout_ms) {
    poll_until([](QWidget* widget) { return qobject_cast<T*>(widget) != nullptr; },
               [action](QWidget* widget) { action(qobject_cast<T*>(widget)); }, timeout_ms);
}

}  // namespace modal
