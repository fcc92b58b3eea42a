// View ▸ Slideshow, Slideshow Interval and Loop Slideshow: the folder's
// images one after another, full screen, each opened as a step in the
// folder opens it.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "document/FolderImages.h"
#include "document/Slideshow.h"

#include <QAction>
#include <QEvent>
#include <QScrollArea>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <functional>

namespace {

const QString INTERVAL_KEY = QStringLiteral("slideshow/interval");
const QString LOOP_KEY = QStringLiteral("slideshow/loop");
constexpr int DEFAULT_INTERVAL_S = 5;
constexpr int MIN_INTERVAL_S = 1;
constexpr int MAX_INTERVAL_S = 60;
constexpr int END_MESSAGE_MS = 3000;
// A title bar's icon, its three buttons and the space between them.
constexpr int TITLE_BAR_ROOM = 180;

int remembered_interval_s() {
    return std::clamp(program_settings().value(INTERVAL_KEY, DEFAULT_INTERVAL_S).toInt(), MIN_INTERVAL_S,
                      MAX_INTERVAL_S);
}

// Every action of `menu` and its submenus.
QList<QAction*> actions_within(const QList<QAction*>& actions) {
    QList<QAction*> all;
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) all += actions_within(menu->actions());
        else if (!action->isSeparator()) all << action;
    }
    return all;
}

// Runs `action` once, at the first resize of `widget`.
class AtNextResize : public QObject {
public:
    AtNextResize(QWidget* widget, std::function<void()> action) : QObject(widget), _action(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            _action();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> _action;
};

}  // namespace

void Quorvane::_create_slideshow_menu(QMenu* view) {
    _slideshow = new Slideshow(this);
    connect(_slideshow, &Slideshow::stepRequested, this, [this](bool forward) { _advance_slideshow(forward); });
    connect(_slideshow, &Slideshow::leaveRequested, this, [this] { stop_slideshow(); });

    slideshow_action = new QAction(QStringLiteral("&Slideshow"), this);
    slideshow_action->setShortcut(QKeySequence(Qt::Key_F5));
    connect(slideshow_action, &QAction::triggered, this, [this] { toggle_slideshow(); });
    view->addAction(slideshow_action);
    auto* interval = new QAction(QStringLiteral("Slideshow Int&erval"), this);
    connect(interval, &QAction::triggered, this, [this] { choose_slideshow_interval(); });
    view->addAction(interval);
    loop_slideshow_action = new QAction(QStringLiteral("Loop Slides&how"), this);
    loop_slideshow_action->setCheckable(true);
    loop_slideshow_action->setChecked(program_settings().value(LOOP_KEY, false).toBool());
    connect(loop_slideshow_action, &QAction::toggled, this,
            [](bool checked) { program_settings().setValue(LOOP_KEY, checked); });
    view->addAction(loop_slideshow_action);
}

bool Quorvane::is_slideshow_running() const { return _slideshow && _slideshow->is_running(); }

bool Quorvane::is_slideshow_paused() const { return _slideshow && _slideshow->is_paused(); }

void Quorvane::toggle_slideshow() {
    if (is_slideshow_running()) stop_slideshow();
    else start_slideshow();
}

// An animation plays once through before the next image, however short
// the interval.
int Quorvane::_slideshow_wait_ms() const { return std::max(remembered_interval_s() * 1000, animation_duration_ms()); }

void Quorvane::choose_slideshow_interval() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { choose_slideshow_interval(); });
    if (!passage) return;
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Slideshow Interval"));
    dialog.setLabelText(QStringLiteral("Seconds per image:"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(MIN_INTERVAL_S, MAX_INTERVAL_S);
    dialog.setIntStep(1);
    dialog.setIntValue(remembered_interval_s());
    // The question alone is narrower than the title bar needs: the title
    // (often bold) beside the window's icon and its three buttons.
    QFont title_font = dialog.font();
    title_font.setBold(true);
    // The dialog's layout sets its minimum itself, so the width is given
    // as its size.
    const int title_width = QFontMetrics(title_font).horizontalAdvance(dialog.windowTitle()) + TITLE_BAR_ROOM;
    dialog.resize(std::max(title_width, dialog.sizeHint().width()), dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return;
    const int seconds = dialog.intValue();
    program_settings().setValue(INTERVAL_KEY, seconds);
    if (is_slideshow_running()) _slideshow->set_wait(_slideshow_wait_ms());
}

void Quorvane::start_slideshow() {
    if (is_slideshow_running()) return;
    const auto passage = _pass(CommandGate::Kind::work, [this] { start_slideshow(); });
    if (!passage) return;
    if (!document.current_image || !document.current_file_path) {
        _warn_no_image();
        return;
    }
    if (document.has_unsaved_changes) {
        if (!_may_discard_changes()) return;
        // The edits are given up for the file as it is: the slideshow shows
        // files, and leaving it must not find them again.
        if (const std::optional<QString> failure = _open_file(*document.current_file_path, false)) {
            _show_open_failure(*failure);
            return;
        }
        // The file's open gave way (cancelled, or for a step given meanwhile).
        if (document.has_unsaved_changes) return;
    }
    _slideshow_return = SlideshowReturn{windowState(), {}, fit_to_window_action->isChecked(), {}};
    // The menus go out of sight, their shortcuts stay: an edit key stops
    // the slideshow and makes the edit in the window.
    _slideshow_return.lent_actions = actions_within(menuBar()->actions());
    addActions(_slideshow_return.lent_actions);
    QList<QWidget*> bars{menuBar(), statusBar()};
    for (QToolBar* toolbar : findChildren<QToolBar*>()) bars << toolbar;
    for (QWidget* bar : bars) {
        if (bar->isVisible()) _slideshow_return.hidden << bar;
    }
    for (QWidget* bar : _slideshow_return.hidden) bar->hide();
    setWindowState(windowState() | Qt::WindowFullScreen);
    fit_to_window_action->setChecked(true);
    _slideshow->start();
    _slideshow->set_wait(_slideshow_wait_ms());
}

void Quorvane::stop_slideshow() {
    if (!is_slideshow_running()) return;
    _slideshow->stop();
    for (QAction* action : _slideshow_return.lent_actions) removeAction(action);
    for (QWidget* bar : _slideshow_return.hidden) bar->show();
    const QSize full_screen_view = scroll_area->size();
    setWindowState(_slideshow_return.state);
    fit_to_window_action->setChecked(_slideshow_return.fitting);
    // Without Fit to Window the picture gets the first fit of the window
    // it comes back to, once that has its size: a window system with a
    // window manager gives it only later.
    if (!_slideshow_return.fitting) {
        if (scroll_area->size() != full_screen_view) update_image_display();
        else new AtNextResize(scroll_area, [this] { update_image_display(); });
    }
    _slideshow_return = SlideshowReturn{};
}

void Quorvane::_advance_slideshow(bool forward) {
    // The clock's steps, like the slideshow's keys, come in between commands.
    const auto passage = _pass(CommandGate::Kind::tick, [this, forward] { _advance_slideshow(forward); });
    if (!passage) return;
    if (!is_slideshow_running()) return;
    // Whatever the last step's full decode comes to, the step goes on from
    // what it leaves shown.
    _await_full_picture();
    if (!document.current_image || !document.current_file_path) {
        stop_slideshow();
        return;
    }
    const QString current = *document.current_file_path;
    const QStringList images = folder_images(QFileInfo(current).absolutePath());
    QStringList candidates = images_beyond(images, current, forward);
    const bool loop = loop_slideshow_action->isChecked();
    if (loop) {
        // Round again from the other end, up to the image before this one.
        QStringList other_side = images_beyond(images, current, !forward);
        std::reverse(other_side.begin(), other_side.end());
        candidates += other_side;
    }
    for (const QString& path : candidates) {
        // A file that does not decode is passed over without a word: the
        // show goes on.
        if (!_open_file(path, false)) {
            fit_to_window_action->setChecked(true);
            _slideshow->set_wait(_slideshow_wait_ms());
            return;
        }
    }
    if (forward && !loop) {
        stop_slideshow();
        status_bar->showMessage(QStringLiteral("End of the slideshow"), END_MESSAGE_MS);
        return;
    }
    // Before the first image, or nothing else to show: this one stays.
    _slideshow->set_wait(_slideshow_wait_ms());
}
