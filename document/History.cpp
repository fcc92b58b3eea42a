// Undo and redo: whole-image snapshots. A RasterImage copy shares its
// immutable pixels, so a snapshot costs its metadata, not a pixel copy.

#include "app/Quorvane.h"

#include <QMessageBox>
#include <QStatusBar>

void Quorvane::save_to_history() {
    if (!current_image) return;
    undo_stack.append(*current_image);
    if (undo_stack.size() > max_history) undo_stack.removeFirst();
    redo_stack.clear();
    has_unsaved_changes = true;
}

void Quorvane::undo() {
    if (!current_image) {
        _warn_no_image();
        return;
    }
    if (undo_stack.isEmpty()) {
        status_bar->showMessage(QStringLiteral("Nothing to undo"), 3000);
        return;
    }
    redo_stack.append(*current_image);
    current_image = undo_stack.takeLast();
    update_display_from_current_image();
    status_bar->showMessage(QStringLiteral("Undo"), 2000);
}

void Quorvane::redo() {
    if (!current_image) {
        _warn_no_image();
        return;
    }
    if (redo_stack.isEmpty()) {
        status_bar->showMessage(QStringLiteral("Nothing to redo"), 3000);
        return;
    }
    undo_stack.append(*current_image);
    current_image = redo_stack.takeLast();
    update_display_from_current_image();
    status_bar->showMessage(QStringLiteral("Redo"), 2000);
}
