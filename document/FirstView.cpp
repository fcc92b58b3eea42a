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
#include <QScrollBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <utility>

struct Quorvane::FirstView {
    QString path;
    QPixmap preview;
    QSize full_size;
    FullDecode* decode = nullptr;
    // The commands waiting for the full picture.
    QList<QEventLoop*> waiters;
    bool ended = false;
    bool opened = false;
    // The document shown before, back whole when the open fails or gives way.
    Document before;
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
    view->before = std::exchange(document, Document{});
    // The empty document in the meantime is a change of its own.
    document.changed();
    view->fitted = image_label->is_fitted();
    view->fitting = fit_to_window_action->isChecked();
    view->zoom = image_label->zoom();
    view->scroll = QPoint(scroll_area->horizontalScrollBar()->value(), scroll_area->verticalScrollBar()->value());
    _follow_current_frames();

    view->decode = new FullDecode(path, colour, this);
    connect(view->decode, &FullDecode::finished, this, [this, arriving = std::weak_ptr<FirstView>(view)] {
        _full_picture_arrived(arriving);
    });
    _first_view = view;
    update_image_display();
    status_bar->showMessage(QStringLiteral("Opening %1...").arg(QFileInfo(path).fileName()));
    return FirstViewStart::shown;
}

void Quorvane::_show_first_view() {
    _keep_fitted();
    _zoom_anchor.reset();
    image_label->show_stand_in(_first_view->preview, _first_view->full_size,
                               view_fit_size(_first_view->full_size, scroll_area->size(), false));
    _settle_view();
}

std::optional<QString> Quorvane::_first_view_path() const {
    if (!_first_view) return std::nullopt;
    return _first_view->path;
}

void Quorvane::_full_picture_arrived(const std::weak_ptr<FirstView>& arriving) {
    const std::shared_ptr<FirstView> view = arriving.lock();
    // Given up meanwhile, or another file's first view since.
    if (!view || view != _first_view) return;
    // A command waiting for this picture holds the gate: it comes in for
    // that command. Otherwise it waits its turn as any arrival does.
    if (view->waiters.isEmpty()) {
        const auto passage = _pass(CommandGate::Kind::tick, [this, arriving] { _full_picture_arrived(arriving); });
        if (!passage) return;
        _end_first_view();
        return;
    }
    _end_first_view();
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
        // The screen's colours changed while it decoded: its bitmap is made
        // again for the colours the screen has now.
        if (display_colour() != decode->colour()) decode->display() = QImage();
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
    document = std::move(view.before);
    // Back whole, yet a change: work begun on the reduced picture is not for it.
    document.changed();
    setWindowModified(document.has_unsaved_changes);
    if (document.current_pixmap.isNull()) {
        _follow_current_frames();
        _show_placeholder();
    } else {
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
    if (document.current_image) _preload_timer->start();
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
