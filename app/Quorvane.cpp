/*
 * Builds the main window: its menus, toolbar, scrollable picture view and status line, and fits it
 * to the screen when it is first shown. The constructor runs init_ui(), then restores the saved
 * window and transparency settings, then applies the dark style sheet. init_ui() makes the command
 * gate and the preloading before the menus that use them. Menu entries and toolbar buttons each
 * call a window method; show_about() shows the pattern such a method follows, asking _pass for a
 * passage and returning at once without one.
 */
#include "app/Quorvane.h"

#include "app/AppIcon.h"
#include "app/MainWindowTheme.h"
#include "app/WindowPlacement.h"
#include "view/ImageView.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first place and size, set before the screen is known; showEvent fits them to the screen's
// free area.
const QRect INITIAL_GEOMETRY(100, 100, 1024, 768);
// The smallest the window may be, unless the screen is smaller: showEvent then lowers it to what
// fits.
const QSize MINIMUM_SIZE(800, 600);

}  // namespace

// The widgets exist before any saved setting is restored onto them, and the dark sheet is applied
// last.
Quorvane::Quorvane() : last_directory(QDir::homePath()) {
    init_ui();
    _restore_window_settings();
    _restore_transparency_background();
    apply_dark_theme();
}

void Quorvane::init_ui() {
    setWindowTitle(QStringLiteral("%1 - %2").arg(APP_NAME, ORG_NAME));
    setGeometry(INITIAL_GEOMETRY);
    setMinimumSize(MINIMUM_SIZE);
    setWindowIcon(application_icon());
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // No margins, so the scroll area fills the whole space between the toolbar and the status
    // line.
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    // Before the menus: the colour menu's set-up passes the gate and drops
    // preloads.
    _create_gate();
    _create_preloading();
    create_menu_bar();
    create_toolbar();

    scroll_area = new QScrollArea(central);
    scroll_area->setAlignment(Qt::AlignCenter);
    // Resizable: the view is stretched to the viewport, so a small picture is centred in it rather
    // than sitting at the top left.
    scroll_area->setWidgetResizable(true);
    image_label = new ImageView;
    image_label->setAlignment(Qt::AlignCenter);
    _show_placeholder();
    scroll_area->setWidget(image_label);
    // The view takes the keys (arrows scroll it); the scroll area around
    // it is no second stop for Tab.
    scroll_area->setFocusPolicy(Qt::NoFocus);
    image_label->setFocusPolicy(Qt::StrongFocus);
    image_label->setFocus();
    // setWidget() makes the label paint the light default palette; the
    // themed scroll area behind it is what should show.
    image_label->setAutoFillBackground(false);
    layout->addWidget(scroll_area);
    // The window sees the scroll area's events through its own eventFilter.
    scroll_area->installEventFilter(this);
    // The view only reports zoom steps and the point they centre on; the window applies them and
    // updates the zoom label.
    connect(image_label, &ImageView::zoomChanged, this, [this] { _update_zoom_label(); });
    connect(image_label, &ImageView::zoomStepsRequested, this,
            [this](int steps, QPointF view_point) { _zoom_steps(steps, view_point); });

    status_bar = new QStatusBar(this);
    setStatusBar(status_bar);
    // _summary is what the line shows whenever no other message is up.
    status_bar->showMessage(_summary);
    // A timed message that runs out and a status tip that ends (the pointer
    // leaving a menu entry) leave the line empty: the summary belongs there,
    // or while long work runs, what it is doing.
    connect(status_bar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty()) status_bar->showMessage(is_busy() ? _running_what : _summary);
    });
    // A permanent widget, so the zoom stays at the right while messages come and go on the left.
    zoom_label = new QLabel(status_bar);
    status_bar->addPermanentWidget(zoom_label);
    _create_work_progress();
    _create_frame_label();
}

void Quorvane::showEvent(QShowEvent* event) {
    // Only now is the screen known, and the frame if the platform has one.
    // A smaller screen than the first geometry assumes would otherwise hide
    // the status line, or more, below its edge.
    if (!_has_shown && !event->spontaneous()) {
        // Set before fitting, so this runs once: later shows keep whatever size the user has given
        // the window.
        _has_shown = true;
        const QRect placed = fit_window_geometry(geometry(), window_frame_margins(*this), MINIMUM_SIZE,
                                                 screen()->availableGeometry());
        // boundedTo takes the smaller of each side. Fitted to 760 × 560, the minimum becomes 760 ×
        // 560, so the minimum does not push the window back past the screen's edge; fitted to 1024
        // × 768, it stays 800 × 600.
        setMinimumSize(MINIMUM_SIZE.boundedTo(placed.size()));
        setGeometry(placed);
    }
    QMainWindow::showEvent(event);
}

// The picture is cleared first so the text is what the view shows; the grey sheet styles only this
// label.
void Quorvane::_show_placeholder() {
    image_label->clear_picture();
    image_label->setText(QStringLiteral("No image loaded"));
    image_label->setStyleSheet(QStringLiteral("QLabel { color: #888888; font-size: 16px; }"));
}

namespace {

// Adds an action with `text` and `shortcut` to `menu`, running `command`.
template <typename Command>
QAction* add_command(QMenu* menu, QWidget* owner, const QString& text, const QKeySequence& shortcut,
                     Command command) {
    // Parented to the owner and connected in its context, so the action and its connection end
    // with the window.
    auto* action = new QAction(text, owner);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, owner, command);
    menu->addAction(action);
    return action;
}

// The style draws the toolbar's overflow "»" dark grey, lost on the dark
// bar; the same glyph in the theme's text colour.
QIcon in_colour(const QIcon& icon, const QColor& colour) {
    QIcon coloured;
    for (const QSize& size : icon.availableSizes()) {
        QPixmap pixmap = icon.pixmap(size, 1.0);
        QPainter painter(&pixmap);
        // SourceIn keeps each pixel's alpha and replaces only its colour, so the glyph turns white
        // while transparent pixels stay transparent; painting at ratio 1.0 makes the pixmap
        // exactly the size asked for.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        // Each picture is filed under its own size, so the result offers the same sizes; an icon
        // that lists no sizes yields an empty one.
        coloured.addPixmap(pixmap);
    }
    return coloured;
}

template <typename Command>
void add_button(QToolBar* toolbar, const QString& text, Command command) {
    auto* button = new QPushButton(text, toolbar);
    // Keys belong to the picture: Tab must not walk onto a button, nor
    // Space press one.
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, toolbar, command);
    toolbar->addWidget(button);
}

}  // namespace

// Menus are added in the order they appear: File, Edit, then View from create_view_menu(), then
// Help.
void Quorvane::create_menu_bar() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add_command(file, this, QStringLiteral("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")), [this] { open_image(); });
    _create_recent_menu(file);
    add_command(file, this, QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")), [this] { save_image(); });
    add_command(file, this, QStringLiteral("Save &As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                [this] { save_image_as(); });
    file->addSeparator();
    _create_rename_action(file);
    _create_trash_action(file);
    _create_show_in_folder_action(file);
    file->addSeparator();
    _create_print_menu(file);
    file->addSeparator();
    add_command(file, this, QStringLiteral("&Close Image"), QKeySequence(QStringLiteral("Ctrl+W")),
                [this] { close_image(); });
    file->addSeparator();
    add_command(file, this, QStringLiteral("E&xit"), QKeySequence(QStringLiteral("Ctrl+Q")), [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    add_command(edit, this, QStringLiteral("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), [this] { undo(); });
    add_command(edit, this, QStringLiteral("&Redo"), QKeySequence(QStringLiteral("Ctrl+Y")), [this] { redo(); });
    edit->addSeparator();
    _create_clipboard_actions(edit);
    edit->addSeparator();
    QMenu* rotate = edit->addMenu(QStringLiteral("Ro&tate"));
    // Positive degrees turn clockwise and negative ones counter-clockwise, as the three rotate
    // entries pass them.
    add_command(rotate, this, QStringLiteral("Rotate 90° &Clockwise"), QKeySequence(QStringLiteral("Ctrl+R")),
                [this] { rotate_image(90); });
    add_command(rotate, this, QStringLiteral("Rotate 90° Co&unter-Clockwise"),
                QKeySequence(QStringLiteral("Ctrl+Shift+R")), [this] { rotate_image(-90); });
    add_command(rotate, this, QStringLiteral("Rotate &180°"), QKeySequence(), [this] { rotate_image(180); });
    QMenu* flip = edit->addMenu(QStringLiteral("&Flip"));
    // flip_image takes its direction as a string, "horizontal" or "vertical".
    add_command(flip, this, QStringLiteral("Flip &Horizontal"), QKeySequence(QStringLiteral("Ctrl+H")),
                [this] { flip_image(QStringLiteral("horizontal")); });
    add_command(flip, this, QStringLiteral("Flip &Vertical"), QKeySequence(QStringLiteral("Ctrl+Shift+H")),
                [this] { flip_image(QStringLiteral("vertical")); });
    edit->addSeparator();
    add_command(edit, this, QStringLiteral("Re&size..."), QKeySequence(), [this] { resize_image(); });
    add_command(edit, this, QStringLiteral("Cr&op..."), QKeySequence(), [this] { crop_image(); });
    edit->addSeparator();
    add_command(edit, this, QStringLiteral("Change &DPI..."), QKeySequence(), [this] { change_dpi(); });
    add_command(edit, this, QStringLiteral("Con&vert Format..."), QKeySequence(), [this] { convert_format(); });

    create_view_menu();

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add_command(help, this, QStringLiteral("Image &Information"), QKeySequence(QStringLiteral("Ctrl+I")),
                [this] { show_image_info(); });
    help->addSeparator();
    add_command(help, this, QStringLiteral("&About"), QKeySequence(), [this] { show_about(); });
}

void Quorvane::create_view_menu() {
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* zoom_in_action = add_command(view, this, QStringLiteral("&Zoom In"), QKeySequence(QStringLiteral("Ctrl++")),
                                          [this] { zoom_in(); });
    // Ctrl+= is the same key without Shift on most layouts.
    zoom_in_action->setShortcuts({QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});
    add_command(view, this, QStringLiteral("Zoom &Out"), QKeySequence(QStringLiteral("Ctrl+-")), [this] { zoom_out(); });
    add_command(view, this, QStringLiteral("&Actual Size"), QKeySequence(QStringLiteral("Ctrl+0")),
                [this] { actual_size(); });

    fit_to_window_action = new QAction(QStringLiteral("&Fit to Window"), this);
    fit_to_window_action->setShortcut(QKeySequence(QStringLiteral("F")));
    fit_to_window_action->setCheckable(true);
    connect(fit_to_window_action, &QAction::toggled, this, [this](bool checked) { fit_to_window(checked); });
    // Pressed on a fit that follows the window, it fits again rather than
    // leaving a fit that no longer follows: only a zoom ends the fit.
    connect(fit_to_window_action, &QAction::triggered, this, [this](bool checked) {
        // A press emits toggled before triggered. Unticking a ticked fit while a picture shows has
        // already sent fit_to_window(false); ticking it here sends true, so the picture fits anew.
        // With no picture the entry stays unticked.
        if (!checked && image_label->has_picture()) fit_to_window_action->setChecked(true);
    });
    view->addAction(fit_to_window_action);

    full_screen_action = new QAction(QStringLiteral("F&ull Screen"), this);
    full_screen_action->setShortcut(QKeySequence(QStringLiteral("F11")));
    full_screen_action->setCheckable(true);
    // Unticking the action, as Escape does below, leaves full screen through this same toggled
    // path.
    connect(full_screen_action, &QAction::toggled, this, [this](bool checked) { toggle_full_screen(checked); });
    view->addAction(full_screen_action);
    _create_transparency_menu(view);
    _create_colour_menu(view);
    _create_frame_menu(view);
    view->addSeparator();
    add_command(view, this, QStringLiteral("&Next Image"), QKeySequence(Qt::Key_PageDown), [this] { next_image(); });
    add_command(view, this, QStringLiteral("Pre&vious Image"), QKeySequence(Qt::Key_PageUp),
                [this] { previous_image(); });
    _create_folder_end_actions(view);
    view->addSeparator();
    _create_slideshow_menu(view);
    // Escape stops long work first; otherwise it leaves full screen. Only
    // then does it mean anything here.
    _escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Starts disabled, so Escape goes on to the focused widget until the shortcut is enabled.
    _escape->setEnabled(false);
    connect(_escape, &QShortcut::activated, this, [this] {
        // Busy is checked first: a press during work in full screen cancels the work and keeps
        // full screen.
        if (is_busy()) cancel_work();
        else full_screen_action->setChecked(false);
    });
}

void Quorvane::create_toolbar() {
    auto* toolbar = new QToolBar(this);
    // Not movable, so the user can neither drag the bar to another edge nor float it.
    toolbar->setMovable(false);
    addToolBar(toolbar);
    // The bar keeps its orientation, so the button keeps this icon.
    if (auto* overflow = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        overflow->setIcon(in_colour(overflow->icon(), QColor(0xff, 0xff, 0xff)));
    }

    // The buttons call the same methods as the matching menu entries; Rotate turns 90° clockwise
    // and Flip H flips horizontally.
    add_button(toolbar, QStringLiteral("📂 Open"), [this] { open_image(); });
    add_button(toolbar, QStringLiteral("💾 Save"), [this] { save_image(); });
    add_button(toolbar, QStringLiteral("✖️ Close"), [this] { close_image(); });
    toolbar->addSeparator();
    add_button(toolbar, QStringLiteral("↶ Undo"), [this] { undo(); });
    add_button(toolbar, QStringLiteral("↷ Redo"), [this] { redo(); });
    toolbar->addSeparator();
    add_button(toolbar, QStringLiteral("↻ Rotate"), [this] { rotate_image(90); });
    add_button(toolbar, QStringLiteral("⇄ Flip H"), [this] { flip_image(QStringLiteral("horizontal")); });
    toolbar->addSeparator();
    add_button(toolbar, QStringLiteral("📐 Resize"), [this] { resize_image(); });
    add_button(toolbar, QStringLiteral("✂️ Crop"), [this] { crop_image(); });
    toolbar->addSeparator();
    add_button(toolbar, QStringLiteral("🔍 DPI"), [this] { change_dpi(); });
    add_button(toolbar, QStringLiteral("🔄 Convert"), [this] { convert_format(); });
    toolbar->addSeparator();
    add_button(toolbar, QStringLiteral("ℹ️ Info"), [this] { show_image_info(); });
}

// Set on this window rather than the application, so it reaches the window and the widgets and
// dialogs it parents.
void Quorvane::apply_dark_theme() { setStyleSheet(MAIN_WINDOW_STYLE_SHEET); }

void Quorvane::show_about() {
    // Passes Kind::work with a lambda that re-enters show_about(). With no passage the method
    // returns at once, and the lambda is how it comes back later; otherwise the passage is held
    // until the box closes.
    const auto passage = _pass(CommandGate::Kind::work, [this] { show_about(); });
    if (!passage) return;
    // about() runs its own event loop until the box is closed, so the passage stays held the whole
    // time the box is open.
    QMessageBox::about(
        this, QStringLiteral("About %1").arg(APP_NAME),
        QStringLiteral("<h2>%1</h2><p>Version %2</p><p><b>%3</b></p><p>A simple image converter and editor</p>"
                       "<p>Features:</p><ul><li>Convert between image formats</li><li>Resize images</li>"
                       "<li>Crop images with interactive handles</li><li>Change DPI</li></ul>")
            .arg(APP_NAME, VERSION, ORG_NAME));
}
