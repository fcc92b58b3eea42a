// Help ▸ Image Information: read-only, so no snapshot and nothing to refresh.

#include "app/Quorvane.h"
#include "info/ImageInfoDialog.h"

void Quorvane::show_image_info() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { show_image_info(); });
    if (!passage) return;
    if (!document.current_image || !document.current_file_path) {
        _warn_no_image();
        return;
    }
    // The frame shown is the one described; "Frames:" counts the file's.
    ImageInfoDialog dialog(_shown_image(), *document.current_file_path, this, document.current_file_frames);
    dialog.exec();
}
