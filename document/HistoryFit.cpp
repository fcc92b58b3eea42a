/*
 * Counts how many holders share each pixel buffer, then drops redo entries and after them undo
 * entries until enough bytes are free.
 */
#include "document/HistoryFit.h"

#include <QHash>

HistoryFit plan_history_fit(const PixelBuffer& current, const QList<PixelBuffer>& undo,
                            const QList<PixelBuffer>& redo, std::int64_t needed, std::int64_t usable) {
    QHash<const void*, int> holders;
    ++holders[current.id];
    for (const PixelBuffer& entry : undo) ++holders[entry.id];
    for (const PixelBuffer& entry : redo) ++holders[entry.id];

    HistoryFit fit;
    std::int64_t freed = 0;
    const auto enough = [&] { return needed <= usable + freed; };
    const auto drop = [&](const PixelBuffer& entry) {
        // Two undo entries sharing one 8-byte buffer: the first drop frees nothing, the second
        // frees 8.
        if (--holders[entry.id] == 0) freed += entry.bytes;
    };
    for (const PixelBuffer& entry : redo) {
        if (enough()) break;
        drop(entry);
        ++fit.redo_to_drop;
    }
    for (const PixelBuffer& entry : undo) {
        if (enough()) break;
        drop(entry);
        ++fit.undo_to_drop;
    }
    fit.fits = enough();
    // Short even with everything dropped: nothing goes, yet room still reports the most reachable.
    if (!fit.fits) {
        fit.undo_to_drop = 0;
        fit.redo_to_drop = 0;
    }
    fit.room = usable + freed;
    return fit;
}
