#include "document/Slideshow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

Slideshow::Slideshow(QWidget* window) : QObject(window), _window(window) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _on_wait_over(); });
}

void Slideshow::start() {
    if (_running) return;
    _running = true;
    _paused = false;
    // The keys must reach the slideshow before the window's shortcuts
    // (Escape leaving full screen, Page Down stepping alone ...) see them:
    // shortcuts are looked up through the event sent to the focused widget
    // first, which only an application-wide filter is sure to see.
    qApp->installEventFilter(this);
}

void Slideshow::stop() {
    if (!_running) return;
    _running = false;
    _paused = false;
    _timer.stop();
    qApp->removeEventFilter(this);
}

void Slideshow::set_wait(int ms) {
    _timer.setInterval(ms);
    if (_running && !_paused) _timer.start();
}

void Slideshow::toggle_pause() {
    if (!_running) return;
    _paused = !_paused;
    if (_paused) _timer.stop();
    else _timer.start();
}

void Slideshow::_on_wait_over() {
    // A dialog over the slideshow (an open or an edit run from it) must
    // find the same picture when it closes.
    if (QApplication::activeModalWidget()) {
        _timer.start();
        return;
    }
    Q_EMIT stepRequested(true);
}

bool Slideshow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != _window || QApplication::activeModalWidget()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Escape:
    case Qt::Key_F5:
    case Qt::Key_F11:
        break;
    default:
        return false;
    }
    // Accepting the override keeps the key from every shortcut; the key
    // press that follows is acted on.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride) return true;
    if (key->isAutoRepeat() && key->key() != Qt::Key_PageDown && key->key() != Qt::Key_PageUp) return true;
    switch (key->key()) {
    case Qt::Key_Space: toggle_pause(); break;
    case Qt::Key_PageDown: Q_EMIT stepRequested(true); break;
    case Qt::Key_PageUp: Q_EMIT stepRequested(false); break;
    default: Q_EMIT leaveRequested(); break;
    }
    return true;
}
