#include "document/Document.h"

#include <atomic>

namespace {

// Shared by every document, so that a document put back after another was
// shown still counts as a change.
std::atomic<std::uint64_t> last_generation{0};

}  // namespace

void Document::changed() { generation_ = ++last_generation; }

void Document::push_undo_step(int max_steps) {
    if (!current_image) return;
    // The states on the redo side are about to go; if the file's state is
    // among them, no sequence of Undo and Redo reaches it any more.
    if (clean_position && *clean_position > undo_stack.size()) clean_position.reset();
    undo_stack.append(Snapshot{*current_image});
    redo_stack.clear();
    if (undo_stack.size() > max_steps) drop_oldest_undo();
    changed();
}

void Document::start_history_afresh() {
    undo_stack.clear();
    redo_stack.clear();
    announced_history_lengths.clear();
    mark_clean_here();
}

void Document::mark_clean_here() {
    clean_position = undo_stack.size();
    has_unsaved_changes = false;
    changed();
}

bool Document::drop_oldest_undo() {
    if (undo_stack.isEmpty()) return false;
    undo_stack.removeFirst();
    if (clean_position) {
        if (*clean_position == 0) clean_position.reset();
        else --*clean_position;
    }
    return true;
}

bool Document::drop_oldest_redo() {
    if (redo_stack.isEmpty()) return false;
    // The oldest redo entry is the furthest state ahead.
    const qsizetype furthest = undo_stack.size() + redo_stack.size();
    redo_stack.removeFirst();
    if (clean_position == furthest) clean_position.reset();
    return true;
}

bool Document::step_back() { return _step(undo_stack, redo_stack); }

bool Document::step_forward() { return _step(redo_stack, undo_stack); }

bool Document::_step(QList<Snapshot>& from, QList<Snapshot>& to) {
    if (!current_image || from.isEmpty()) return false;
    to.append(Snapshot{*current_image});
    current_image = from.takeLast().image;
    changed();
    return true;
}
