#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

namespace modal {

namespace {

void poll(std::function<void(QWidget*)> action, QDeadlineTimer deadline) {
    QTimer::singleShot(0, [action = std::move(action), deadline]() mutable {
        QWidget* widget = QApplication::activeModalWidget();
        if (widget && widget->isVisible()) {
            action(widget);
            return;
        }
        if (deadline.hasExpired()) return;
        poll(std::move(action), deadline);
    });
}

std::shared_ptr<MessageRecord> answer_box(std::function<void(QMessageBox*)> answer) {
    auto record = std::make_shared<MessageRecord>();
    on_next([record, answer](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            // Not what the test expected: close it so the test does not hang.
            widget->close();
            return;
        }
        record->seen = true;
        record->title = box->windowTitle();
        record->text = box->text();
        record->icon = box->icon();
        answer(box);
    });
    return record;
}

}  // namespace

void on_next(std::function<void(QWidget*)> action, int timeout_ms) {
    poll(std::move(action), QDeadlineTimer(timeout_ms));
}

void answer_file_dialog(const QString& path) {
    on_next([path](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog || path.isEmpty()) {
            if (auto* plain = qobject_cast<QDialog*>(widget)) plain->reject();
            else widget->close();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it as protected
    });
}

std::shared_ptr<MessageRecord> answer_message_box(QMessageBox::StandardButton button) {
    return answer_box([button](QMessageBox* box) {
        if (QAbstractButton* target = box->button(button)) target->click();
        else box->done(button);
    });
}

std::shared_ptr<MessageRecord> press_escape_on_message_box() {
    return answer_box([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
}

}  // namespace modal
