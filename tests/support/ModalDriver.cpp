/*
 * Drives modal widgets from inside their own exec() loops by polling through zero-delay timers.
 * Each poll checks the active modal widget and runs the action when the predicate accepts it;
 * otherwise it schedules itself again until its deadline. A generation counter lets cancel_pending
 * orphan every poll still queued. The message-box helpers fill shared MessageRecord objects that
 * the caller keeps, and answer_message_boxes chains its registrations so each box's answer is
 * queued only once the box before it is up.
 */
#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Qt's file dialog keeps its history and column layout in the user's
// configuration folder; a test run keeps them in one of its own, made
// afresh, so it neither touches the user's nor inherits an earlier run's.
void use_own_settings_folders() {
    // Static, so the folder lasts the whole run and is removed at exit. The startup function runs
    // as the application object is built, before any dialog reads its settings.
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(use_own_settings_folders)

namespace modal {

namespace {

// Bumped by cancel_pending(); a poll from an older generation stops.
int generation = 0;

void poll(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> action, QDeadlineTimer deadline,
          int born) {
    // A zero-delay timer fires on the next pass of whichever event loop is running, including a
    // dialog's nested exec(). `mutable` lets the captures be moved into the next poll.
    QTimer::singleShot(0, [accepts = std::move(accepts), action = std::move(action), deadline, born]() mutable {
        // The generation is captured at registration, so a cancel_pending call since then makes
        // this poll stale.
        if (born != generation) return;
        QWidget* widget = QApplication::activeModalWidget();
        if (widget && widget->isVisible() && accepts(widget)) {
            action(widget);
            return;
        }
        // Gives up without acting once the deadline passes.
        if (deadline.hasExpired()) return;
        poll(std::move(accepts), std::move(action), deadline, born);
    });
}

std::shared_ptr<MessageRecord> answer_box(std::function<void(QMessageBox*)> answer) {
    auto record = std::make_shared<MessageRecord>();
    // The record is filled before answering, while the box still shows its text.
    on_next_of<QMessageBox>([record, answer](QMessageBox* box) {
        record->seen = true;
        record->title = box->windowTitle();
        record->text = box->text();
        record->icon = box->icon();
        answer(box);
    });
    return record;
}

}  // namespace

void poll_until(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> action, int timeout_ms) {
    poll(std::move(accepts), std::move(action), QDeadlineTimer(timeout_ms), generation);
}

void cancel_pending() { ++generation; }

void on_next(std::function<void(QWidget*)> action, int timeout_ms) {
    poll_until([](QWidget*) { return true; }, std::move(action), timeout_ms);
}

void answer_file_dialog(const QString& path) {
    on_next_of<QFileDialog>([path](QFileDialog* dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it as protected
    });
}

std::shared_ptr<MessageRecord> answer_message_box(QMessageBox::StandardButton button) {
    return answer_box([button](QMessageBox* box) {
        // Clicks the matching button when the box has one; otherwise done() ends exec() with that
        // value as its result.
        if (QAbstractButton* target = box->button(button)) target->click();
        else box->done(button);
    });
}

namespace {

// Answers boxes `from` onwards; each registers the next once its own box is up.
void answer_in_turn(QList<QMessageBox::StandardButton> buttons, QList<std::shared_ptr<MessageRecord>> records,
                    qsizetype from) {
    if (from >= buttons.size()) return;
    on_next_of<QMessageBox>([buttons, records, from](QMessageBox* box) {
        MessageRecord& record = *records.at(from);
        record.seen = true;
        record.title = box->windowTitle();
        record.text = box->text();
        record.icon = box->icon();
        // The next answer is registered before this box is answered, so it is already polling when
        // a follow-up box opens.
        answer_in_turn(buttons, records, from + 1);
        if (QAbstractButton* target = box->button(buttons.at(from))) target->click();
        else box->done(buttons.at(from));
    });
}

}  // namespace

QList<std::shared_ptr<MessageRecord>> answer_message_boxes(const QList<QMessageBox::StandardButton>& buttons) {
    QList<std::shared_ptr<MessageRecord>> records;
    // Every record is created up front, so the caller holds all of them; each is marked seen only
    // when its box appears.
    for (qsizetype i = 0; i < buttons.size(); ++i) records.append(std::make_shared<MessageRecord>());
    answer_in_turn(buttons, records, 0);
    return records;
}

std::shared_ptr<MessageRecord> press_escape_on_message_box() {
    return answer_box([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
}

}  // namespace modal
