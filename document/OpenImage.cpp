// File ▸ Open, and opening a file named on the command line or dropped on
// the window, which take the same path once the file is chosen.

#include "app/Quorvane.h"
#include "app/RecentFiles.h"
#include "document/IconFrameSelection.h"
#include "document/NeighbourPreloads.h"
#include "document/PlainMessageBox.h"
#include "document/StatusMessage.h"
#include "imaging/ColourProfile.h"
#include "imaging/DisplayColour.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ReadableExtensions.h"
#include "imaging/WorkControl.h"
#include "view/DisplayPixmap.h"
#include "view/ImageView.h"
#include "view/ViewFit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <iostream>

namespace {

// The dialog offers first what a step through the folder would open, so
// a file it steps to is never one the dialog hides.
QString open_filter() {
    QStringList patterns;
    for (const QString& extension : READABLE_EXTENSIONS) patterns << QStringLiteral("*.") + extension;
    return Quorvane::tr("Image Files (%1)").arg(patterns.join(QLatin1Char(' '))) + QStringLiteral(";;") +
           Quorvane::tr("All Files (*.*)");
}

constexpr int FRAMES_MESSAGE_MS = 5000;
constexpr int UNUSABLE_PROFILE_MESSAGE_MS = 5000;

// How a user updates the library that reads ICNS files here.
const QString ICNS_UPDATE = QStringLiteral("sudo apt install --only-upgrade qt6-image-formats-plugins");

void show_icns_error(QWidget* parent, const QString& error) {
    plain_warning(parent, QStringLiteral("ICNS Format Error"),
                  QStringLiteral("Error opening ICNS file: %1\n\n"
                                 "ICNS support is built into %2 but may have limitations.\n"
                                 "Try converting the ICNS to PNG first with another tool, or ensure your\n"
                                 "%2 version is up to date: %3")
                      .arg(error, ICNS_LIBRARY, ICNS_UPDATE));
}

}  // namespace

void Quorvane::open_image() {
    const auto passage = _pass(CommandGate::Kind::replace, [this] { open_image(); });
    if (!passage) return;
    QFileDialog dialog(this, QStringLiteral("Open Image"), last_directory, open_filter());
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QString path = _ask_for_file(dialog);
    if (path.isEmpty()) return;
    _open_chosen_file(path);
}

void Quorvane::open_image_file(const QString& path) {
    const auto passage = _pass(CommandGate::Kind::replace, [this, path] { open_image_file(path); });
    if (!passage) return;
    _open_chosen_file(path);
}

void Quorvane::_open_chosen_file(const QString& path) {
    // Every way of replacing the document comes through here, so each asks
    // the same question before unsaved edits are thrown away; No leaves
    // everything as it was.
    if (!_may_replace_document()) return;
    _last_step_forward = true;
    _open_file(path, true);
}

std::optional<QString> Quorvane::_open_file(const QString& path, bool report_in_box) {
    last_directory = QFileInfo(path).absolutePath();
    // A step waits behind this one: this file is only where it goes on from.
    if (_gate->replacement_waiting()) {
        _given_way_path = path;
        return std::nullopt;
    }

    const QString lower = path.toLower();
    const bool icns = lower.endsWith(QLatin1String(".icns"));
    std::optional<RasterImage> decoded;
    QImage display;
    // A neighbour decoded ahead is taken as it is, unless its file changed.
    if (std::optional<Preload> preload = neighbour_preloads->take(path)) {
        decoded = std::move(preload->image);
        display = std::move(preload->display);
    } else {
        // Another folder or a file not preloaded: the preloads give their
        // memory to this decode.
        neighbour_preloads->drop_all();
    }
    // Until the decode is in, the next open or step may give it up.
    _opening_path = path;
    const auto opened = qScopeGuard([this, path] {
        _opening_path.reset();
        // Given up for a step that came meanwhile, which goes on from here.
        if (_gate->replacement_waiting()) _given_way_path = path;
    });
    try {
        // A large photo shows reduced at once and comes in full later.
        if (!decoded) {
            const FirstViewStart first_view = _start_first_view(path);
            if (first_view != FirstViewStart::not_taken) return std::nullopt;
        }
        // Cancelled, the document stays as it was, and nothing more is said.
        if (!decoded && !_run_long_work(QStringLiteral("Opening %1...").arg(QFileInfo(path).fileName()),
                            [&] {
                                decoded = decode_image(path);
                                // A cancel as the decode ended still keeps the document.
                                stop_if_cancelled();
                            })) {
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        if (report_in_box && icns) show_icns_error(this, QString::fromUtf8(error.what()));
        else if (report_in_box) _show_open_failure(QString::fromUtf8(error.what()));
        return QString::fromUtf8(error.what());
    }

    try {
        _adopt_opened(path, std::move(*decoded), std::move(display), false);
        return std::nullopt;
    } catch (const std::exception& error) {
        if (report_in_box) _show_open_failure(QString::fromUtf8(error.what()));
        return QString::fromUtf8(error.what());
    }
}

void Quorvane::_show_open_failure(const QString& error) {
    plain_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to open image:\n%1").arg(error));
}

void Quorvane::_adopt_opened(const QString& path, RasterImage decoded, QImage display, bool in_stand_in_place) {
    const bool icns = path.toLower().endsWith(QLatin1String(".icns"));
    RasterImage image = std::move(decoded);
    std::optional<StatusMessage> frame_message;
    // Icon files hold several sizes: edit the one the selection picks.
    // The selection never fails the open; at worst it keeps `image`.
    if (is_icon_file(path)) {
        image = image.frame(0);
        IconFrameChoice choice = icns ? choose_icns_frame(path, image, std::cout)
                                      : choose_ico_frame(path, image, std::cout);
        image = std::move(choice.image);
        frame_message = std::move(choice.message);
    }

    // Icon files hold sizes, not frames: their writer makes every size.
    const int frames =
        is_icon_file(path) ? 1 : std::max(image.frame_count(), image.metadata().value(FILE_FRAMES, 1).toInt());
    const bool too_large = image.metadata().value(FRAMES_TOO_LARGE).toBool();
    image.metadata().remove(FILE_FRAMES);
    image.metadata().remove(FRAMES_TOO_LARGE);

    // A preload brings no bitmap for an icon file: its chosen size is made here.
    QPixmap pixmap = display.isNull() ? make_display_pixmap(image) : QPixmap::fromImage(std::move(display));

    document.current_image = std::move(image);
    document.current_file_path = path;
    document.current_pixmap = std::move(pixmap);
    // The history belongs to the file it was made on: Undo must never
    // bring another file's picture back under this one's name.
    reset_history();
    document.current_file_frames = frames;
    remember_recent_file(path);
    // The full picture takes the reduced one's place: nothing moves.
    if (in_stand_in_place && image_label->replace_stand_in(_shown_bitmap())) _follow_current_frames();
    else update_image_display();
    update_status();
    if (frame_message) status_bar->showMessage(frame_message->text, frame_message->timeout_ms);
    else if (frames > document.current_image->frame_count()) {
        const QString text = too_large ? QStringLiteral("%1: too large to hold all %2 frames; showing the first")
                                       : QStringLiteral("%1: showing the first of %2 frames");
        status_bar->showMessage(text.arg(QFileInfo(path).fileName(), QString::number(frames)), FRAMES_MESSAGE_MS);
    } else if (display_colour().managed && has_unusable_colour_profile(*document.current_image)) {
        status_bar->showMessage(
            QStringLiteral("%1: its colour profile cannot be used; shown as sRGB").arg(QFileInfo(path).fileName()),
            UNUSABLE_PROFILE_MESSAGE_MS);
    }
    _preload_timer->start();
}
