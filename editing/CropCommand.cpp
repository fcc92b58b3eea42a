// Edit ▸ Crop...: the crop dialog works on the full-resolution display
// bitmap, so its rectangle is in image pixels.

#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "editing/CropDialog.h"
#include "imaging/EditMemory.h"
#include "imaging/FrameEdits.h"
#include "imaging/Transforms.h"
#include "imaging/WorkControl.h"
#include "view/DisplayPixmap.h"
#include "view/ImageView.h"

#include <QStatusBar>

void Quorvane::crop_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { crop_image(); });
    if (!passage) return;
    if (document.current_pixmap.isNull() || !document.current_image) {
        _warn_no_image();
        return;
    }
    QRect rect;
    {
        CropDialog dialog(document.current_pixmap, this, image_label->transparency_background());
        if (dialog.exec() != QDialog::Accepted) return;
        rect = dialog.get_crop_rect();
    }
    HistoryFit room;
    try {
        // The same rectangle on every frame, as much of it as lies on each;
        // a frame it misses is refused here, by its number.
        int frame_number = 0;
        const std::int64_t working = every_frame_bytes(*document.current_image, [&](const RasterImage& frame) {
            const QRect box = crop_on_frame(rect, QSize(frame.width(), frame.height()), ++frame_number);
            return transform_working_bytes(frame, box.width(), box.height());
        });
        room = make_room_for_edit(working,
                                  QStringLiteral("crop to %1×%2").arg(rect.width()).arg(rect.height()));
        // Snapshot only once the new picture is ready: a failure leaves the
        // document as it was, and its history but for steps given up for
        // memory, which it then says.
        std::optional<RasterImage> cut;
        if (!_run_long_work(QStringLiteral("Cropping..."), [&, source = *document.current_image] {
                cut = edit_every_frame(source, [&rect](const RasterImage& frame) {
                    const QRect box = rect.intersected(QRect(0, 0, frame.width(), frame.height()));
                    return crop_box(frame, box.x(), box.y(), box.x() + box.width(), box.y() + box.height());
                });
                stop_if_cancelled();
            })) {
            announce_shortened_history(room, false);
            return;
        }
        RasterImage cropped = std::move(*cut);
        QPixmap pixmap = make_display_pixmap(cropped);
        save_to_history();
        document.current_image = std::move(cropped);
        document.current_pixmap = std::move(pixmap);
        update_image_display();
        update_status();
        status_bar->showMessage(QStringLiteral("Cropped to %1x%2").arg(rect.width()).arg(rect.height()), 3000);
        announce_shortened_history(room, true);
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to crop image:\n%1").arg(error.what()));
        announce_shortened_history(room, false);
    }
}
