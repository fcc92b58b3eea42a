// Keeping the history within memory: before an edit, history steps give
// way to the edit's working space, and an edit that cannot fit even so is
// refused before it starts, giving up nothing. Steps given up for an edit
// that then fails are gone all the same, so that is said too.

#include "app/Quorvane.h"
#include "document/HistoryFit.h"
#include "document/NeighbourPreloads.h"
#include "imaging/AvailableMemory.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"

#include <QStatusBar>

namespace {

constexpr int SHORTENED_MESSAGE_MS = 3000;

// A picture's every frame is held with it.
PixelBuffer buffer_of(const RasterImage& image) { return PixelBuffer{image.pixel_buffer(), image.all_frames_bytes()}; }

QList<PixelBuffer> buffers_of(const QList<Snapshot>& stack) {
    QList<PixelBuffer> buffers;
    buffers.reserve(stack.size());
    for (const Snapshot& entry : stack) buffers.append(buffer_of(entry.image));
    return buffers;
}

}  // namespace

HistoryFit Quorvane::make_room_for_edit(std::int64_t working_bytes, const QString& action) {
    if (!document.current_image) return {};
    neighbour_preloads->abandon_running();
    const auto plan = [&] {
        return plan_history_fit(buffer_of(*document.current_image), buffers_of(document.undo_stack), buffers_of(document.redo_stack),
                                working_bytes, usable_memory(available_memory_now()));
    };
    HistoryFit fit = plan();
    // Preloads are the first to give way: they cost only a later decode.
    if ((!fit.fits || fit.undo_to_drop + fit.redo_to_drop > 0) && neighbour_preloads->held() > 0) {
        neighbour_preloads->drop_all();
        fit = plan();
    }
    if (!fit.fits) throw ImagingError(not_enough_memory(action, working_bytes, fit.room));
    for (qsizetype i = 0; i < fit.redo_to_drop; ++i) drop_oldest_redo();
    for (qsizetype i = 0; i < fit.undo_to_drop; ++i) drop_oldest_undo();
    return fit;
}

void Quorvane::announce_shortened_history(const HistoryFit& room, bool edit_made) {
    // A made edit empties the redo stack itself: of what the room took, only
    // the undo steps are lost to it. A failed edit has lost every step.
    const qsizetype lost = edit_made ? room.undo_to_drop : room.undo_to_drop + room.redo_to_drop;
    if (lost == 0) return;
    const qsizetype steps = document.undo_stack.size() + document.redo_stack.size();
    // A full history would have dropped its oldest step anyway. Memory that
    // runs short edit after edit holds the history at a length, or moves it
    // back and forth as the heap gives memory back: each length is told once.
    if (edit_made && (steps >= max_history || document.announced_history_lengths.contains(steps))) return;
    document.announced_history_lengths.insert(steps);
    status_bar->showMessage(QStringLiteral("Undo history shortened to %1 steps to fit in memory").arg(steps),
                            SHORTENED_MESSAGE_MS);
}
