#pragma once

#include "app/AppInfo.h"
#include "app/CommandGate.h"
#include "document/HistoryFit.h"
#include "document/PrintPlacement.h"
#include "document/Document.h"
#include "imaging/RasterImage.h"
#include "view/TransparencyBackground.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class FramePlayback;
class ImageView;
class QFileDialog;
class QLabel;
class QMenu;
class QPrinter;
class QScrollArea;
class QShortcut;
class QShowEvent;
class QStatusBar;
class QTimer;
class NeighbourPreloads;
class Slideshow;
class WorkControl;
class WorkProgress;


// The main window: holds the one document and has one method per command.
// The constructor, menus, toolbar and theme are defined in app/; the
// document commands in document/, the edit commands in editing/, the
// information command in info/.
class Quorvane : public QMainWindow {
    Q_OBJECT

public:
    Quorvane();

    // The open document, whole.
    Document document;
    QString last_directory;
    int max_history = 20;
    // The neighbours of the shown file, decoded ahead while the window is idle.
    NeighbourPreloads* neighbour_preloads = nullptr;

    // Widgets the commands work on.
    QScrollArea* scroll_area = nullptr;
    ImageView* image_label = nullptr;
    QStatusBar* status_bar = nullptr;
    // The zoom, at the right end of the status bar.
    QLabel* zoom_label = nullptr;
    // "Frame 3 of 12" or "Page 2 of 5" beside the zoom; empty for a
    // picture of one frame.
    QLabel* frame_label = nullptr;
    // View ▸ Play Animation, checked while an animation plays.
    QAction* play_animation_action = nullptr;
    QAction* fit_to_window_action = nullptr;
    QAction* full_screen_action = nullptr;

    // Document and view.
    void update_image_display();
    void update_status();
    void update_display_from_current_image();
    void save_to_history();
    // Starts the history afresh for a newly adopted file: both stacks
    // empty, the current picture the file's.
    void reset_history();
    // The current picture is now what the document's file holds (after a
    // successful save); clears `has_unsaved_changes`.
    void mark_clean();
    // Drop the oldest entry of one stack, keeping the clean marker right;
    // false when that stack is empty. For trimming the history, e.g. to
    // fit memory.
    bool drop_oldest_undo();
    bool drop_oldest_redo();
    // Before an edit whose new pixels take `working_bytes`: gives up the
    // history steps that memory cannot hold beside them, planned as if the
    // edit succeeds: redo steps first (a made edit drops them anyway), then
    // the oldest undo steps. When even no history at all leaves too little,
    // throws ImagingError ("not enough memory to {action}: needs ..., ...
    // available") and gives up nothing. Returns what was given up.
    HistoryFit make_room_for_edit(std::int64_t working_bytes, const QString& action);
    // Once the edit that `room` was made for is over, made or failed: when
    // the room cost steps the user could otherwise still reach (undo steps
    // after a made edit, any step after a failed one), says "Undo history
    // shortened to {n} steps to fit in memory", n being the steps the
    // history holds now, in place of the edit's confirmation. After made
    // edits it is said once for each length the history is cut to, after
    // failed ones always.
    void announce_shortened_history(const HistoryFit& room, bool edit_made);

    // Commands.
    void open_image();
    // Opens `path` as File ▸ Open does once a file is chosen; also the way
    // in for a file named on the command line or dropped on the window.
    void open_image_file(const QString& path);
    void save_image();
    void save_image_as();
    void close_image();
    void undo();
    void redo();
    void rotate_image(int degrees);
    void flip_image(const QString& direction);
    void crop_image();
    void resize_image();
    void change_dpi();
    void convert_format();
    void show_image_info();
    void show_about();
    // File ▸ Print… and Print Preview… (document/PrintImage.cpp).
    void print_image();
    void print_preview();
    // View ▸ Slideshow, Slideshow Interval and Loop Slideshow
    // (document/SlideshowCommands.cpp). The slideshow never meets unsaved
    // edits: starting asks first, and an edit stops it.
    void toggle_slideshow();
    void start_slideshow();
    void stop_slideshow();
    void choose_slideshow_interval();
    bool is_slideshow_running() const;
    bool is_slideshow_paused() const;
    QAction* slideshow_action = nullptr;
    QAction* loop_slideshow_action = nullptr;

    // View ▸ zoom and full screen (view/ViewZoom.cpp). Viewing is not a
    // command on the image: without one these do nothing, and say nothing.
    void zoom_in();
    void zoom_out();
    void actual_size();
    void fit_to_window(bool checked);
    void toggle_full_screen(bool checked);
    // View ▸ Transparency (view/ViewTransparency.cpp): what shows
    // through transparent pixels in the view and the crop preview,
    // remembered for the next run. Never touches the document.
    void set_transparency_background(TransparencyBackground background);
    // View ▸ Color Management and Display Profile… (document/ViewColour.cpp):
    // whether the screen shows the picture through its colour profile, and
    // the monitor profile it is shown in (the monitor's own unless one is
    // chosen; empty `path`: automatic), remembered for the next run. Never
    // touches the document.
    void set_colour_management(bool on);
    void choose_display_profile();
    void set_display_profile_file(const QString& path);
    // View ▸ Play Animation, Next Frame and Previous Frame
    // (view/ViewFrames.cpp): the frames of an animation play by their
    // delays from the open on; these pause, resume and step one frame
    // (pausing), wrapping at the ends. Pages (frames without delays) never
    // play; the steps turn them. Nothing happens for a picture of one
    // frame. Looking at frames is no edit: the image, the history and the
    // unsaved mark stay as they are.
    void play_animation(bool playing);
    void next_frame();
    void previous_frame();
    // The frame the view shows, from 0; 0 for a picture of one frame.
    int shown_frame() const;
    bool is_animation_playing() const;
    // How long one loop of the current animation shows, in ms (each
    // frame's delay as played); 0 for anything that does not play.
    int animation_duration_ms() const;
    // View ▸ Next Image and Previous Image (document/FolderSteps.cpp).
    void next_image();
    void previous_image();
    // View ▸ First Image and Last Image: the ends of the folder.
    void first_image();
    void last_image();

    // Edit ▸ Copy and Paste (document/Clipboard.cpp).
    void copy_image();
    void paste_image();
    // File ▸ Move to Trash, Rename and Show in Folder, on the document's
    // file (document/MoveToTrash.cpp, RenameFile.cpp, ShowInFolder.cpp).
    void move_to_trash();
    void rename_file();
    void show_in_folder();
    // File ▸ Open Recent's entries (app/RecentFilesMenu.cpp).
    void open_recent_file(const QString& path);

    // Long work (document/LongWork.cpp): whether a command's work is
    // running off the window's thread now, and the way to stop it (the
    // status line's Cancel and Escape call it); a command that was
    // cancelled leaves everything as it was.
    bool is_busy() const;
    void cancel_work();
    // Nothing runs, waits its turn or decodes for the document: what the
    // window shows is all there is.
    bool is_settled() const;

Q_SIGNALS:
    // Long work started (true) or ended (false): for whatever should rest
    // meanwhile.
    void busy_changed(bool busy);

protected:
    // Closing the window (its close button, File ▸ Exit) asks first when
    // edits are unsaved, as Close Image does.
    void closeEvent(QCloseEvent* event) override;
    // The first show fits the window into its screen's free area.
    void showEvent(QShowEvent* event) override;

    // A local image file dropped on the window opens (app/FileDrop.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Fit to Window follows the scroll area's size; the Full Screen check
    // follows the window's state, however it changed.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init_ui();
    void create_menu_bar();
    void create_toolbar();
    void apply_dark_theme();
    void _show_placeholder();
    // The warning every command that needs an image gives without one.
    void _warn_no_image();
    // Close Image once it may: the empty view, nothing asked.
    void _close_document();
    // Asks whether unsaved changes may be thrown away; true when there are
    // none or the user answers Yes.
    bool _may_discard_changes();
    // Before an open, a step or closing replaces the document: a file still
    // opening is given up, and the document shown before it is not asked
    // about again (its question was answered when that open began);
    // otherwise as _may_discard_changes.
    bool _may_replace_document();
    // Sets `has_unsaved_changes` from the clean marker after the history moved.
    void _update_unsaved_flag();
    // Sets `has_unsaved_changes` and the title's modified mark with it.
    void _set_unsaved_changes(bool unsaved);
    // What the left of the status line shows when nothing else does: the
    // summary, or "Ready" without an image. Written by update_status().
    QString _summary = QStringLiteral("Ready");
    // The summary of the frame shown, in place of the last one; a timed
    // message keeps its place.
    void _update_summary_of_shown_frame();
    // Runs a file dialog at the size the user last gave one in this run
    // (at first a size that shows its columns); the chosen file, or empty
    // when cancelled.
    QString _ask_for_file(QFileDialog& dialog);
    QSize _file_dialog_size;
    bool _has_shown = false;
    // Before writing `path`: when the document holds several frames and
    // that file's format holds one picture (or the document holds fewer
    // frames than its file), asks whether the others may be lost; true when
    // nothing is lost or the user answers Yes.
    bool _may_drop_frames(const QString& path);
    // What a save to `path` writes: every frame for a format of frames, the
    // frame shown for the others.
    RasterImage _image_to_save(const QString& path) const;
    // After `written` was saved as the document's file: the document holds
    // what the file now holds.
    void _saved_frames(const RasterImage& written);

    void create_view_menu();
    void _create_frame_menu(QMenu* view);
    void _create_frame_label();
    FramePlayback* _playback = nullptr;
    // Playback follows `current_image`: a new picture (an open, an edit, an
    // undo) starts afresh, the same one keeps playing.
    void _follow_current_frames();
    // The shown frame as a picture of one frame, or `current_image`.
    RasterImage _shown_image() const;
    // The shown frame's display bitmap, or `current_pixmap`.
    QPixmap _shown_bitmap() const;
    void _show_frame(int index);
    void _update_frame_label();
    void _create_transparency_menu(QMenu* view);
    // The choice remembered from the last run, white when there is none.
    void _restore_transparency_background();
    // The view and the menu's tick on `background`, nothing remembered.
    void _show_transparency_background(TransparencyBackground background);
    QList<std::pair<TransparencyBackground, QAction*>> _transparency_actions;
    void _create_colour_menu(QMenu* view);
    // The display conversion's colour target from the remembered choices
    // and the monitor; the shown bitmap is made again when it changed.
    void _update_display_colour();
    QAction* _colour_management_action = nullptr;
    class MonitorProfile* _monitor_profile = nullptr;
    // Opens `path` once the document may be replaced; nothing when it
    // opened or the user cancelled its decode, else the failure's text, shown in the usual error box first
    // when `report_in_box`.
    std::optional<QString> _open_file(const QString& path, bool report_in_box);
    // Takes `decoded` (with its display bitmap when made ahead) as the
    // document of `path`, showing it in the place of the first view's
    // reduced picture when `in_stand_in_place`. Throws, with the document
    // untouched, when it cannot be shown.
    void _adopt_opened(const QString& path, RasterImage decoded, QImage display, bool in_stand_in_place);
    // The box an open that fails shows: "Failed to open image:" and why.
    void _show_open_failure(const QString& error);
    // The first view of a large photo (document/FirstView.cpp): a reduced
    // decode shows at once, standing for the full picture while its decode
    // runs on; what was shown before is kept aside, to come back if that
    // fails or gives way to the next open or step.
    struct FirstView;
    std::shared_ptr<FirstView> _first_view;
    enum class FirstViewStart { not_taken, shown, cancelled };
    FirstViewStart _start_first_view(const QString& path);
    // The reduced picture at the window's fit.
    void _show_first_view();
    void _end_first_view();
    // The full decode came in: the first view ends once the gate lets it.
    void _full_picture_arrived(const std::weak_ptr<FirstView>& arriving);
    // A command that needs the picture waits for the full decode with the
    // busy cursor; true when it may go on (no first view, or its picture
    // is in), false when the open failed.
    bool _await_full_picture();
    // The next open or step: the full decode is given up and what was shown
    // before comes back; the file that was opening, if any.
    std::optional<QString> _give_up_first_view();
    std::optional<QString> _first_view_path() const;
    void _restore_before_first_view(FirstView& view);
    // One step, or with `to_end` to the first or last image.
    void _step_in_folder(bool forward, bool to_end = false);
    // Preloading: the neighbours are decoded once the window has been idle
    // a moment after a picture was shown, the one in the last step's
    // direction first.
    void _create_preloading();
    void _preload_neighbours();
    QTimer* _preload_timer = nullptr;
    bool _last_step_forward = true;
    void _create_folder_end_actions(QMenu* view);
    void _create_clipboard_actions(QMenu* edit);
    void _create_recent_menu(QMenu* file);
    void _fill_recent_menu(QMenu* menu);
    // Open once the command may run and the file is chosen.
    void _open_chosen_file(const QString& path);
    // Save As once the command may run.
    void _save_image_as();
    void _create_rename_action(QMenu* file);
    void _create_trash_action(QMenu* file);
    void _create_show_in_folder_action(QMenu* file);
    // Whether there is an image with a file for a file command; says why
    // not when there is none.
    bool _has_file_to_work_on();
    // After the document's file went: the first of `candidates` that opens,
    // else the empty view; asks nothing.
    void _show_another_of_folder(const QStringList& candidates);
    // The file's name as the title and summary show it, else the above.
    QString _document_name() const;
    // The window's place, size and state, and the last folder, from the
    // last run (app/WindowSettings.cpp); stored when the window closes.
    void _restore_window_settings();
    void _remember_window_settings();
    // Shows the picture at `factor`, keeping the image point at `anchor`
    // (viewport coordinates, to a fraction of a logical pixel: on a scale-2
    // screen the pointer sits on half pixels) where it is.
    void _zoom_view(double factor, QPointF anchor);
    // Where the last zoom step was aimed: the viewport point, the image
    // point meant to stay under it, and the zoom and scroll it left.
    struct ZoomAnchor {
        QPointF viewport_point;
        QPointF image_point;
        double zoom = 1;
        QPoint scroll;
    };
    std::optional<ZoomAnchor> _zoom_anchor;
    void _zoom_steps(int steps, QPointF view_point);
    QPointF _view_centre() const;
    // Lets the scroll area lay out the view and its scroll bars now.
    void _settle_view();
    void _update_zoom_label();
    // The fit about to be shown follows the window from now on.
    void _keep_fitted();
    void _create_print_menu(QMenu* file);
    // The page's orientation from the picture's shape, and the job's name.
    void _prepare_printer(QPrinter& printer) const;
    // The placement last chosen in the print dialog, for the next print
    // and the preview.
    PrintPlacement _print_placement;

    void _create_slideshow_menu(QMenu* view);
    void _advance_slideshow(bool forward);
    // How long the current image stays before the next.
    int _slideshow_wait_ms() const;
    // What leaving the slideshow gives back: the window's state, the bars
    // it hid, Fit to Window, and the menu actions lent to the window so
    // their shortcuts work while the menus are out of sight.
    struct SlideshowReturn {
        Qt::WindowStates state;
        QList<QWidget*> hidden;
        bool fitting = false;
        QList<QAction*> lent_actions;
    };
    SlideshowReturn _slideshow_return;
    Slideshow* _slideshow = nullptr;

    // Escape cancels long work while it runs, else leaves full screen; it
    // means nothing otherwise.
    QShortcut* _escape = nullptr;
    void _update_escape_key();

    // Every command starts by passing the gate: it goes on holding the
    // passage, or returns at once when the gate refused it ("Busy: ...")
    // or keeps it waiting (`again` runs it in its turn). Work on the
    // document also waits here for a first view's full picture; a command
    // that replaces the document gives a file still opening up.
    std::optional<CommandGate::Passage> _pass(CommandGate::Kind kind, std::function<void()> again);
    void _create_gate();
    CommandGate* _gate = nullptr;
    // The gate's view of the window.
    CommandGate::Activity _activity() const;
    // The file an open is decoding, while it does.
    std::optional<QString> _opening_path;
    // The file whose open gave way to the waiting step, which goes on from it.
    std::optional<QString> _given_way_path;
    // The command running now replaces a document whose question was
    // answered when the open it follows began.
    bool _replacement_agreed = false;
    // Runs `work` off the window's thread, showing `what` on the status
    // line and, once it has taken a while, its progress and Cancel. True
    // when it completed; false when it was cancelled (the status line says
    // so and the command should return, everything as it was); a failure
    // is thrown again here, for the command's own error box. `work` must
    // touch no widget and no document member: it gets copies of values and
    // leaves its result in the command's locals.
    bool _run_long_work(const QString& what, const std::function<void()>& work);
    void _create_work_progress();
    WorkProgress* _work_progress = nullptr;
    WorkControl* _running_work = nullptr;
    QString _running_what;
};
