#pragma once

#include <QList>
#include <cstdint>

// Which history entries must go so that an edit fits in memory. Snapshots
// share pixels with each other and with the current image, so what the
// history holds is its distinct pixel buffers, and dropping an entry frees
// memory only when no entry left (and not the current image) shares its
// buffer.

struct PixelBuffer {
    const void* id = nullptr;
    std::int64_t bytes = 0;
};

struct HistoryFit {
    bool fits = false;
    // Entries to drop, planned as if the edit succeeds: redo entries first
    // (the furthest ahead first), since a made edit drops them anyway, then
    // the oldest undo entries.
    qsizetype undo_to_drop = 0;
    qsizetype redo_to_drop = 0;
    // When it does not fit, the most the edit could have had: `usable` with
    // the whole history given up.
    std::int64_t room = 0;
};

// The fewest entries, in that order, whose buffers, freed, give `needed` bytes
// beside the `usable` ones already free. When even the whole history does
// not, `fits` is false and nothing is to be dropped.
HistoryFit plan_history_fit(const PixelBuffer& current, const QList<PixelBuffer>& undo,
                            const QList<PixelBuffer>& redo, std::int64_t needed, std::int64_t usable);
