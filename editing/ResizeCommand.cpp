// Edit ▸ Resize...: resamples the image with the Lanczos filter to the size
// the dialog reports.

#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "editing/ResizeDialog.h"
#include "imaging/FrameEdits.h"
#include "imaging/WorkControl.h"
#include "view/DisplayPixmap.h"

#include <QStatusBar>

void Quorvane::resize_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { resize_image(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    QSize size;
    {
        ResizeDialog dialog(document.current_image->width(), document.current_image->height(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        size = dialog.get_size();
    }
    HistoryFit room;
    try {
        room = make_room_for_edit(resample_every_frame_bytes(*document.current_image, size),
                                  QStringLiteral("resize to %1×%2").arg(size.width()).arg(size.height()));
        // Snapshot only once the new picture is ready: a failure leaves the
        // document as it was, and its history but for steps given up for
        // memory, which it then says.
        std::optional<RasterImage> result;
        if (!_run_long_work(QStringLiteral("Resizing to %1x%2...").arg(size.width()).arg(size.height()),
                            [&, source = *document.current_image] {
                                result = resample_every_frame(source, size);
                                stop_if_cancelled();
                            })) {
            announce_shortened_history(room, false);
            return;
        }
        RasterImage resized = std::move(*result);
        QPixmap pixmap = make_display_pixmap(resized);
        save_to_history();
        document.current_image = std::move(resized);
        document.current_pixmap = std::move(pixmap);
        update_image_display();
        update_status();
        status_bar->showMessage(QStringLiteral("Resized to %1x%2").arg(size.width()).arg(size.height()), 3000);
        announce_shortened_history(room, true);
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"),
                       QStringLiteral("Failed to resize image:\n%1").arg(QString::fromUtf8(error.what())));
        announce_shortened_history(room, false);
    }
}
