// Edit ▸ Rotate and Edit ▸ Flip: exact quarter turns and mirrors.

#include "app/Quorvane.h"
#include "document/BusyIndicator.h"
#include "imaging/Transforms.h"

#include <QMessageBox>
#include <QStatusBar>

void Quorvane::rotate_image(int degrees) {
    if (!current_image) {
        _warn_no_image();
        return;
    }
    save_to_history();
    try {
        const BusyIndicator busy(status_bar, QStringLiteral("Rotating..."));
        current_image = rotate_quarter_turns(*current_image, degrees);
        update_display_from_current_image();
        status_bar->showMessage(QStringLiteral("Rotated %1°").arg(degrees), 3000);
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to rotate image:\n%1").arg(error.what()));
    }
}

void Quorvane::flip_image(const QString& direction) {
    if (!current_image) {
        _warn_no_image();
        return;
    }
    save_to_history();
    try {
        const BusyIndicator busy(status_bar, QStringLiteral("Flipping..."));
        const bool horizontal = direction == QLatin1String("horizontal");
        current_image = mirror(*current_image, horizontal);
        update_display_from_current_image();
        status_bar->showMessage(horizontal ? QStringLiteral("Flipped horizontally") : QStringLiteral("Flipped vertically"),
                                3000);
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to flip image:\n%1").arg(error.what()));
    }
}
