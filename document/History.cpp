// Undo and redo: whole-image snapshots, and the clean marker that says
// which of the states in the history is the one the file holds. The rules
// are the document's own; the window adds the title's mark and the
// slideshow's end.

#include "app/Quorvane.h"

#include <QMessageBox>
#include <QStatusBar>

void Quorvane::_update_unsaved_flag() { _set_unsaved_changes(!document.at_clean_position()); }

void Quorvane::_set_unsaved_changes(bool unsaved) {
    // An edit ends the slideshow, whose next step would throw it away.
    if (unsaved) stop_slideshow();
    document.has_unsaved_changes = unsaved;
    setWindowModified(unsaved);
}

void Quorvane::save_to_history() {
    if (!document.current_image) return;
    document.push_undo_step(max_history);
    // The edit that follows changes the picture: modified whatever the
    // marker says.
    _set_unsaved_changes(true);
}

void Quorvane::reset_history() {
    document.start_history_afresh();
    _set_unsaved_changes(false);
}

void Quorvane::mark_clean() {
    document.mark_clean_here();
    _set_unsaved_changes(false);
}

bool Quorvane::drop_oldest_undo() { return document.drop_oldest_undo(); }

bool Quorvane::drop_oldest_redo() { return document.drop_oldest_redo(); }

void Quorvane::undo() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { undo(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    if (!document.step_back()) {
        status_bar->showMessage(QStringLiteral("Nothing to undo"), 3000);
        return;
    }
    _update_unsaved_flag();
    update_display_from_current_image();
    status_bar->showMessage(QStringLiteral("Undo"), 2000);
}

void Quorvane::redo() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { redo(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    if (!document.step_forward()) {
        status_bar->showMessage(QStringLiteral("Nothing to redo"), 3000);
        return;
    }
    _update_unsaved_flag();
    update_display_from_current_image();
    status_bar->showMessage(QStringLiteral("Redo"), 2000);
}
