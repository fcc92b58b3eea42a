#include "imaging/vips/VipsWarnings.h"

#include <QRegularExpression>
#include <mutex>
#include <vips/vips8>

namespace {

constexpr int MAX_REASONS = 3;

// The capture being filled. Warnings arrive on libvips's worker threads as
// well as on the caller's, hence the lock; the handler touches nothing but
// this, so a warning that comes late finds no capture and is dropped.
std::mutex capture_lock;
QStringList* active_capture = nullptr;

void collect_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    const QString text = clean_vips_message(QString::fromUtf8(message ? message : ""));
    const std::lock_guard<std::mutex> lock(capture_lock);
    if (active_capture && !text.isEmpty() && !active_capture->contains(text)) active_capture->append(text);
}

// libvips's own follow-up to a failed tile says where, never why.
bool names_a_cause(const QString& warning) {
    static const QRegularExpression tile_position(QStringLiteral("^error in tile \\d+ x \\d+$"));
    return !tile_position.match(warning).hasMatch();
}

}  // namespace

VipsWarningCapture::VipsWarningCapture() {
    {
        const std::lock_guard<std::mutex> lock(capture_lock);
        outer_ = active_capture;
        active_capture = &warnings_;
    }
    handler_id_ = g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, collect_warning, nullptr);
}

VipsWarningCapture::~VipsWarningCapture() {
    // GLib asks the newest handler first, so removing ours brings back
    // whichever was there before (the muting one set at start-up).
    g_log_remove_handler("VIPS", handler_id_);
    const std::lock_guard<std::mutex> lock(capture_lock);
    active_capture = outer_;
}

QStringList VipsWarningCapture::warnings() const {
    const std::lock_guard<std::mutex> lock(capture_lock);
    return warnings_;
}

QString VipsWarningCapture::explain(const QString& error, const QString& fallback) const {
    if (!is_generic_vips_message(error)) return error;
    QStringList reasons;
    for (const QString& warning : warnings()) {
        if (names_a_cause(warning) && reasons.size() < MAX_REASONS) reasons << warning;
    }
    return reasons.isEmpty() ? fallback : reasons.join(QStringLiteral("; "));
}

bool is_generic_vips_message(const QString& message) {
    const QString text = message.trimmed();
    // libpng's catch-all when it stops on a problem it only warned about.
    return text.isEmpty() || text == VIPS_NO_REASON || text == QLatin1String("libpng read error");
}
