// Undo and redo: whole-image snapshots, and the clean marker that says
// which of the states in the history is the one the file holds.
//
// A state's position is the number of entries on `undo_stack` while it is
// current: the oldest undo entry is at 0, the current picture at
// undo_stack.size(), and redo_stack's entries follow, its last entry first.

#include "app/Quorvane.h"

#include <QMessageBox>
#include <QStatusBar>

void Quorvane::_update_unsaved_flag() { _set_unsaved_changes(clean_position != undo_stack.size()); }

void Quorvane::_set_unsaved_changes(bool unsaved) {
    // An edit ends the slideshow, whose next step would throw it away.
    if (unsaved) stop_slideshow();
    has_unsaved_changes = unsaved;
    setWindowModified(unsaved);
}

void Quorvane::save_to_history() {
    if (!current_image) return;
    // The states on the redo side are about to go; if the file's state is
    // among them, no sequence of Undo and Redo reaches it any more.
    if (clean_position && *clean_position > undo_stack.size()) clean_position.reset();
    undo_stack.append(Snapshot{*current_image});
    redo_stack.clear();
    if (undo_stack.size() > max_history) drop_oldest_undo();
    // The edit that follows changes the picture: modified whatever the
    // marker says.
    _set_unsaved_changes(true);
}

void Quorvane::reset_history() {
    undo_stack.clear();
    redo_stack.clear();
    _announced_history_lengths.clear();
    mark_clean();
}

void Quorvane::mark_clean() {
    clean_position = undo_stack.size();
    _set_unsaved_changes(false);
}

bool Quorvane::drop_oldest_undo() {
    if (undo_stack.isEmpty()) return false;
    undo_stack.removeFirst();
    if (clean_position) {
        if (*clean_position == 0) clean_position.reset();
        else --*clean_position;
    }
    return true;
}

bool Quorvane::drop_oldest_redo() {
    if (redo_stack.isEmpty()) return false;
    // The oldest redo entry is the furthest state ahead.
    const qsizetype furthest = undo_stack.size() + redo_stack.size();
    redo_stack.removeFirst();
    if (clean_position == furthest) clean_position.reset();
    return true;
}

void Quorvane::undo() {
    if (_refuse_while_busy()) return;
    if (!current_image) {
        _warn_no_image();
        return;
    }
    if (undo_stack.isEmpty()) {
        status_bar->showMessage(QStringLiteral("Nothing to undo"), 3000);
        return;
    }
    redo_stack.append(Snapshot{*current_image});
    current_image = undo_stack.takeLast().image;
    _update_unsaved_flag();
    update_display_from_current_image();
    status_bar->showMessage(QStringLiteral("Undo"), 2000);
}

void Quorvane::redo() {
    if (_refuse_while_busy()) return;
    if (!current_image) {
        _warn_no_image();
        return;
    }
    if (redo_stack.isEmpty()) {
        status_bar->showMessage(QStringLiteral("Nothing to redo"), 3000);
        return;
    }
    undo_stack.append(Snapshot{*current_image});
    current_image = redo_stack.takeLast().image;
    _update_unsaved_flag();
    update_display_from_current_image();
    status_bar->showMessage(QStringLiteral("Redo"), 2000);
}
