#pragma once

#include <QWidget>

class QProgressBar;
class QPushButton;

// The right end of the status line while long work runs: how far it has
// come as a bar with its percentage, and a "Cancel" button beside it.
class WorkProgress : public QWidget {
    Q_OBJECT

public:
    explicit WorkProgress(QWidget* parent = nullptr);

    // Starts afresh for new work: nothing done yet, Cancel enabled.
    void restart();
    // `fraction` from 0 to 1 as a percentage; a negative one shows a bar
    // that moves without telling how far (work that cannot say).
    void show_progress(double fraction);
    // Once the user cancelled: the button has done its part.
    void show_cancelling();

Q_SIGNALS:
    void cancel_requested();

private:
    QProgressBar* bar_;
    QPushButton* cancel_;
};
