#pragma once

#include "app/Quorvane.h"
#include "support/ModalDriver.h"
#include "support/ShownTitle.h"

#include <QString>

// Opens `path` in `window` the way a user does: File ▸ Open, then the file
// chosen in the real file dialog.
inline void open_in(Quorvane& window, const QString& path) {
    modal::answer_file_dialog(path);
    window.open_image();
}

