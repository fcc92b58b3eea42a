// Edit ▸ Change DPI...: new resolution metadata, and with resampling new
// pixel dimensions that keep the print size.

#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "editing/DPIDialog.h"
#include "imaging/FrameEdits.h"
#include "imaging/WorkControl.h"
#include "view/DisplayPixmap.h"

#include <QStatusBar>

void Quorvane::change_dpi() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { change_dpi(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    std::pair<int, int> dpi;
    bool resample = false;
    QSize size;
    {
        DPIDialog dialog(document.current_image->dpi().value_or(Resolution{}),
                         QSize(document.current_image->width(), document.current_image->height()), this);
        if (dialog.exec() != QDialog::Accepted) return;
        dpi = dialog.get_dpi();
        resample = dialog.should_resample();
        size = dialog.get_new_dimensions();
    }
    const auto [x, y] = dpi;
    const Resolution resolution{double(x), double(y)};
    HistoryFit room;
    try {
        if (resample) {
            room = make_room_for_edit(resample_every_frame_bytes(*document.current_image, size),
                                      QStringLiteral("resample to %1×%2").arg(size.width()).arg(size.height()));
            // Snapshot only once the new picture is ready: a failure leaves
            // the document as it was, and its history but for steps given
            // up for memory, which it then says.
            std::optional<RasterImage> result;
            if (!_run_long_work(QStringLiteral("Resampling to %1×%2...").arg(size.width()).arg(size.height()),
                                [&, source = *document.current_image] {
                                    result = resample_every_frame(source, size);
                                    stop_if_cancelled();
                                })) {
                announce_shortened_history(room, false);
                return;
            }
            RasterImage resampled = std::move(*result);
            resampled.set_dpi(resolution);
            QPixmap pixmap = make_display_pixmap(resampled);
            save_to_history();
            document.current_image = std::move(resampled);
            document.current_pixmap = std::move(pixmap);
            update_image_display();
            update_status();
            status_bar->showMessage(
                QStringLiteral("Resampled to %1×%2 at %3×%4 DPI").arg(size.width()).arg(size.height()).arg(x).arg(y),
                5000);
            announce_shortened_history(room, true);
        } else {
            save_to_history();
            document.current_image->set_dpi(resolution);
            _set_unsaved_changes(true);
            update_status();
            status_bar->showMessage(QStringLiteral("DPI metadata changed to %1×%2 (save file to persist)").arg(x).arg(y),
                                    5000);
        }
    } catch (const std::exception& error) {
        // The "Resampling to ..." message has no timeout; the work it
        // announced is over, so the summary comes back.
        update_status();
        plain_critical(this, QStringLiteral("Error"),
                       QStringLiteral("Failed to change DPI:\n%1").arg(QString::fromUtf8(error.what())));
        announce_shortened_history(room, false);
    }
}
