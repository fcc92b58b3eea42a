// Edit ▸ Rotate and Edit ▸ Flip: exact quarter turns and mirrors.

#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "imaging/EditMemory.h"
#include "imaging/FrameEdits.h"
#include "imaging/Transforms.h"
#include "imaging/WorkControl.h"
#include "view/DisplayPixmap.h"

#include <QStatusBar>

// The new picture and its display bitmap are made before the snapshot: an
// edit that fails leaves the document as it was, and its history too but
// for any steps given up for memory, which it then says.

void Quorvane::rotate_image(int degrees) {
    // The gate is given a lambda that repeats this same command with the same degrees; when it
    // refuses passage, the command does nothing now.
    const auto passage = _pass(CommandGate::Kind::work, [this, degrees] { rotate_image(degrees); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    // Declared outside the try so the catch can still report on it; it stays default-constructed
    // when make_room_for_edit itself throws.
    HistoryFit room;
    try {
        // Room in the history is made for the bytes every frame's transform will need, before any
        // pixel work starts.
        room = make_room_for_edit(
            every_frame_bytes(*document.current_image,
                              [](const RasterImage& frame) {
                                  // Width and height go in swapped, the sides a quarter turn
                                  // gives: a 300×200 frame is estimated as 200×300.
                                  return transform_working_bytes(frame, frame.height(), frame.width());
                              }),
            QStringLiteral("rotate %1×%2 pixels").arg(document.current_image->width()).arg(document.current_image->height()));
        std::optional<RasterImage> turned;
        if (!_run_long_work(QStringLiteral("Rotating..."),
                            [&, source = *document.current_image] {
                                turned = edit_every_frame(source, [degrees](const RasterImage& frame) {
                                    return rotate_quarter_turns(frame, degrees);
                                });
                                stop_if_cancelled();
                            })) {
            // A false result from the long work ends the command with the document untouched;
            // false tells the history notice that no edit was applied.
            announce_shortened_history(room, false);
            return;
        }
        // Reached only after _run_long_work reported success.
        RasterImage rotated = std::move(*turned);
        QPixmap pixmap = make_display_pixmap(rotated);
        save_to_history();
        document.current_image = std::move(rotated);
        document.current_pixmap = std::move(pixmap);
        update_image_display();
        update_status();
        status_bar->showMessage(QStringLiteral("Rotated %1°").arg(degrees), 3000);
        // Only here, where the new picture is in place, is true passed.
        announce_shortened_history(room, true);
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to rotate image:\n%1").arg(error.what()));
        announce_shortened_history(room, false);
    }
}

void Quorvane::flip_image(const QString& direction) {
    const auto passage = _pass(CommandGate::Kind::work, [this, direction] { flip_image(direction); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    HistoryFit room;
    try {
        room = make_room_for_edit(
            every_frame_bytes(*document.current_image,
                              [](const RasterImage& frame) {
                                  // A mirror keeps the frame's sides, so they go in unswapped.
                                  return transform_working_bytes(frame, frame.width(), frame.height());
                              }),
            QStringLiteral("flip %1×%2 pixels").arg(document.current_image->width()).arg(document.current_image->height()));
        // Case-sensitive and exact: any other string, "Horizontal" included, flips vertically.
        const bool horizontal = direction == QLatin1String("horizontal");
        std::optional<RasterImage> flipped;
        if (!_run_long_work(QStringLiteral("Flipping..."),
                            [&, source = *document.current_image] {
                                flipped = edit_every_frame(source, [horizontal](const RasterImage& frame) {
                                    return mirror(frame, horizontal);
                                });
                                stop_if_cancelled();
                            })) {
            announce_shortened_history(room, false);
            return;
        }
        RasterImage mirrored = std::move(*flipped);
        QPixmap pixmap = make_display_pixmap(mirrored);
        save_to_history();
        document.current_image = std::move(mirrored);
        document.current_pixmap = std::move(pixmap);
        update_image_display();
        update_status();
        // The message follows the same flag, so any direction other than "horizontal" reports a
        // vertical flip.
        status_bar->showMessage(horizontal ? QStringLiteral("Flipped horizontally") : QStringLiteral("Flipped vertically"),
                                3000);
        announce_shortened_history(room, true);
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to flip image:\n%1").arg(error.what()));
        announce_shortened_history(room, false);
    }
}
