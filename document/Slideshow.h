#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// The slideshow's clock and keys, for a window that does the stepping.
// While it runs, Space, Page Up, Page Down, Escape, F5 and F11 pressed in
// that window are the slideshow's, ahead of any shortcut the window has
// for them; otherwise it takes no key at all.
class Slideshow : public QObject {
    Q_OBJECT

public:
    explicit Slideshow(QWidget* window);

    bool is_running() const { return _running; }
    bool is_paused() const { return _paused; }
    void start();
    void stop();
    // Waits `ms` (restarting the wait) before asking for the next image;
    // a pause holds the wait, and resuming starts it again.
    void set_wait(int ms);
    void toggle_pause();

Q_SIGNALS:
    // The wait ran out (forward), or Page Down or Page Up was pressed.
    void stepRequested(bool forward);
    // Escape, F5 or F11.
    void leaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _on_wait_over();

    QWidget* _window;
    QTimer _timer;
    bool _running = false;
    bool _paused = false;
};
