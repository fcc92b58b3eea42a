// The first view of a large photo: its reduced decode shows at once, as if
// it were the full picture, while the full decode runs on; the full picture
// then takes its place with nothing moving. Commands that need the picture
// wait for it; the next open or step gives it up.

#include "app/Quorvane.h"
#include "document/FullDecode.h"
#include "imaging/DisplayAlpha.h"
#include "imaging/DisplayColour.h"
#include "imaging/ReducedDecode.h"
#include "view/ImageView.h"
#include "view/ViewFit.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

struct Quorvane::FirstView {
    QString path;
    QPixmap preview;
    QSize full_size;
    FullDecode* decode = nullptr;
    // The commands waiting for the full picture.
    QList<QEventLoop*> waiters;
    bool ended = false;
    bool opened = false;
    // What was shown before, back when the open fails or gives way.
    std::optional<RasterImage> image;
    std::optional<QString> file_path;
    QPixmap pixmap;
    QList<Snapshot> undo_stack;
    QList<Snapshot> redo_stack;
    std::optional<qsizetype> clean_position;
    bool unsaved = false;
    int file_frames = 1;
    QString untitled_name;
    QSet<qsizetype> announced_history_lengths;
    // How it was looked at.
    bool fitted = true;
    bool fitting = false;
    double zoom = 1;
    QPoint scroll;
};

Quorvane::FirstViewStart Quorvane::_start_first_view(const QString& path) {
    // One first view at a time: the document kept aside is the one before both.
    _give_up_first_view();
    if (!isVisible() || is_icon_file(path)) return FirstViewStart::not_taken;
    // The reduced picture is made for the screen's pixels of the fit.
    const QSize bounds = view_fit_bounds(scroll_area->size());
    const std::optional<QSize> full = quick_reduced_full_size(path, bounds);
    if (!full) return FirstViewStart::not_taken;
    const QSize device_bounds = (QSizeF(bounds) * devicePixelRatioF()).toSize();
    const DisplayColour colour = display_colour();
    std::optional<ReducedPicture> reduced;
    QImage preview;
    if (!_run_long_work(QStringLiteral("Opening %1...").arg(QFileInfo(path).fileName()), [&] {
            reduced = decode_reduced(path, device_bounds, *full);
            if (reduced) preview = to_display_with_alpha(reduced->image, colour);
        })) {
        return FirstViewStart::cancelled;
    }
    if (!reduced || preview.isNull()) return FirstViewStart::not_taken;

    auto view = std::make_shared<FirstView>();
    view->path = path;
    view->preview = QPixmap::fromImage(std::move(preview));
    view->full_size = reduced->full_size;
    // The document before is kept aside whole; the preview is no document:
    // nothing of it enters the history or marks anything unsaved.
    view->image = std::move(current_image);
    view->file_path = std::move(current_file_path);
    view->pixmap = std::move(current_pixmap);
    view->undo_stack = std::move(undo_stack);
    view->redo_stack = std::move(redo_stack);
    view->clean_position = clean_position;
    view->unsaved = has_unsaved_changes;
    view->file_frames = current_file_frames;
    view->untitled_name = _untitled_name;
    view->announced_history_lengths = std::move(_announced_history_lengths);
    view->fitted = image_label->is_fitted();
    view->fitting = fit_to_window_action->isChecked();
    view->zoom = image_label->zoom();
    view->scroll = QPoint(scroll_area->horizontalScrollBar()->value(), scroll_area->verticalScrollBar()->value());
    current_image.reset();
    current_file_path.reset();
    current_pixmap = QPixmap();
    undo_stack.clear();
    redo_stack.clear();
    clean_position = 0;
    has_unsaved_changes = false;
    _announced_history_lengths.clear();
    current_file_frames = 1;
    _follow_current_frames();

    view->decode = new FullDecode(path, colour, this);
    connect(view->decode, &FullDecode::finished, this, [this] { _end_first_view(); });
    _first_view = view;
    update_image_display();
    status_bar->showMessage(QStringLiteral("Opening %1...").arg(QFileInfo(path).fileName()));
    return FirstViewStart::shown;
}

void Quorvane::_show_first_view() {
    if (!_is_fitting_to_window) fit_to_window_action->setChecked(false);
    _zoom_anchor.reset();
    image_label->show_stand_in(_first_view->preview, _first_view->full_size,
                               view_fit_size(_first_view->full_size, scroll_area->size(), false));
    _settle_view();
}

std::optional<QString> Quorvane::_first_view_path() const {
    if (!_first_view) return std::nullopt;
    return _first_view->path;
}

void Quorvane::_end_first_view() {
    const std::shared_ptr<FirstView> view = std::move(_first_view);
    if (!view) return;
    view->ended = true;
    FullDecode* decode = view->decode;
    decode->deleteLater();
    const std::exception_ptr failure = decode->failure();
    QString error;
    if (!failure) {
        try {
            _adopt_opened(view->path, std::move(*decode->image()), std::move(decode->display()), true);
            view->opened = true;
        } catch (const std::exception& adopt_failure) {
            error = QString::fromUtf8(adopt_failure.what());
        }
    } else {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& decode_failure) {
            error = QString::fromUtf8(decode_failure.what());
        }
    }
    if (!view->opened) {
        // Nothing of the failed file stays: the picture before comes back.
        _restore_before_first_view(*view);
        _show_open_failure(error);
    }
    for (QEventLoop* waiter : view->waiters) waiter->quit();
}

void Quorvane::_restore_before_first_view(FirstView& view) {
    current_image = std::move(view.image);
    current_file_path = std::move(view.file_path);
    current_pixmap = std::move(view.pixmap);
    undo_stack = std::move(view.undo_stack);
    redo_stack = std::move(view.redo_stack);
    clean_position = view.clean_position;
    has_unsaved_changes = view.unsaved;
    current_file_frames = view.file_frames;
    _untitled_name = view.untitled_name;
    _announced_history_lengths = std::move(view.announced_history_lengths);
    if (current_pixmap.isNull()) {
        _follow_current_frames();
        _show_placeholder();
    } else {
        const QScopedValueRollback fitting(_is_fitting_to_window, view.fitting);
        update_image_display();
        fit_to_window_action->setChecked(view.fitting);
        if (!view.fitted) {
            image_label->show_zoomed(view.zoom);
            _settle_view();
            scroll_area->horizontalScrollBar()->setValue(view.scroll.x());
            scroll_area->verticalScrollBar()->setValue(view.scroll.y());
        }
    }
    update_status();
    if (current_image) _preload_timer->start();
}

std::optional<QString> Quorvane::_give_up_first_view() {
    const std::shared_ptr<FirstView> view = std::move(_first_view);
    if (!view) return std::nullopt;
    view->ended = true;
    view->decode->abandon();
    _restore_before_first_view(*view);
    for (QEventLoop* waiter : view->waiters) waiter->quit();
    return view->path;
}

bool Quorvane::_await_full_picture() {
    const std::shared_ptr<FirstView> view = _first_view;
    if (!view) return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Input waits too, in its order: what the user does next comes after
    // this command, on the picture it leaves.
    while (!view->ended) {
        QEventLoop loop;
        view->waiters.append(&loop);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        view->waiters.removeOne(&loop);
    }
    QApplication::restoreOverrideCursor();
    return view->opened;
}
