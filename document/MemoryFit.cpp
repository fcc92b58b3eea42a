// Keeping the history within memory: before an edit, the oldest snapshots
// give way to the edit's working space, and an edit that cannot fit even
// so is refused before it starts.

#include "app/Quorvane.h"
#include "document/HistoryFit.h"
#include "imaging/AvailableMemory.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"

#include <QStatusBar>

namespace {

constexpr int SHORTENED_MESSAGE_MS = 3000;

PixelBuffer buffer_of(const RasterImage& image) { return PixelBuffer{image.pixel_buffer(), image.pixel_bytes()}; }

QList<PixelBuffer> buffers_of(const QList<Snapshot>& stack) {
    QList<PixelBuffer> buffers;
    buffers.reserve(stack.size());
    for (const Snapshot& entry : stack) buffers.append(buffer_of(entry.image));
    return buffers;
}

}  // namespace

bool Quorvane::make_room_for_edit(std::int64_t working_bytes, const QString& action) {
    if (!current_image) return false;
    const HistoryFit fit = plan_history_fit(buffer_of(*current_image), buffers_of(undo_stack), buffers_of(redo_stack),
                                            working_bytes, usable_memory(available_memory_now()));
    if (!fit.fits) throw ImagingError(not_enough_memory(action, working_bytes, fit.room));
    for (qsizetype i = 0; i < fit.undo_to_drop; ++i) drop_oldest_undo();
    for (qsizetype i = 0; i < fit.redo_to_drop; ++i) drop_oldest_redo();
    return fit.undo_to_drop + fit.redo_to_drop > 0;
}

void Quorvane::announce_shortened_history() {
    const qsizetype steps = undo_stack.size();
    if (steps >= max_history || _announced_history_steps == steps) return;
    _announced_history_steps = steps;
    status_bar->showMessage(QStringLiteral("Undo history shortened to %1 steps to fit in memory").arg(steps),
                            SHORTENED_MESSAGE_MS);
}
