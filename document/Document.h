#pragma once

#include "document/Snapshot.h"
#include "imaging/RasterImage.h"

#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

// The open document: the picture, its file, its display bitmap and its
// history, as one value. Whatever keeps a document aside (the first view of
// a large photo) keeps the whole value and puts it back whole.
//
// Every change of the document (replaced, edited, undone, its file renamed,
// saved or trashed) moves the generation on. Work that ran off the window's
// thread remembers the generation it began with and is applied only to that
// same document.
struct Document {
    std::optional<RasterImage> current_image;
    std::optional<QString> current_file_path;
    QPixmap current_pixmap;  // null when absent
    QList<Snapshot> undo_stack;  // oldest first
    QList<Snapshot> redo_stack;  // oldest first: the last entry is the next Redo
    bool has_unsaved_changes = false;
    // Where in the history the picture is the file's: the undo_stack size
    // at which the document was last opened or saved. Absent when that
    // state can no longer be reached (an edit after undoing past it, or its
    // snapshot dropped); the document then stays modified until a save.
    std::optional<qsizetype> clean_position = 0;
    // How many frames or pages the document's file holds; when the picture
    // holds fewer, writing over that file loses the others.
    int current_file_frames = 1;
    // What the title and summary call a document without a file.
    QString untitled_name = QStringLiteral("Untitled");
    // The history lengths the window has told the user of since the history
    // last started afresh.
    QSet<qsizetype> announced_history_lengths;

    std::uint64_t generation() const { return generation_; }
    // Called by whoever changes the document; never goes back, not even
    // when a document kept aside comes back.
    void changed();

    // The history's rules. A state's position is the number of entries on
    // `undo_stack` while it is current: the oldest undo entry is at 0, the
    // current picture at undo_stack.size(), and redo_stack's entries follow,
    // its last entry first.

    // Whether the current state is the one the file holds.
    bool at_clean_position() const { return clean_position == undo_stack.size(); }
    // The current picture becomes an undo step before an edit; the redo
    // side goes, and the oldest step beyond `max_steps`.
    void push_undo_step(int max_steps);
    // Both stacks empty, the current picture the file's.
    void start_history_afresh();
    // The current state is what the file holds now.
    void mark_clean_here();
    // Drop the oldest entry of one stack, keeping the clean marker right;
    // false when that stack is empty.
    bool drop_oldest_undo();
    bool drop_oldest_redo();
    // Undo and Redo of the picture; false when that side is empty.
    bool step_back();
    bool step_forward();

private:
    // The current picture goes onto `to`, the last of `from` takes its place.
    bool _step(QList<Snapshot>& from, QList<Snapshot>& to);

    std::uint64_t generation_ = 0;
};
