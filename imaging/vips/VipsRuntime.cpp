#include "imaging/vips/VipsRuntime.h"

#include "imaging/ImageLimits.h"
#include "imaging/ImagingError.h"
#include "imaging/vips/VipsCall.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vips/vips8>

namespace {

constexpr int CACHE_OPERATIONS = 20;
constexpr size_t CACHE_BYTES = 64 * 1024 * 1024;
constexpr qsizetype MAX_MESSAGE_PARTS = 3;

}  // namespace

void ensure_vips_started() {
    static std::once_flag started;
    std::call_once(started, [] {
#ifdef __GLIBC__
        // glibc gives each thread that allocates an arena of its own and
        // keeps what is freed there for that arena. libvips's workers, the
        // preloads and the background decodes each leave pages behind, so
        // stepping through large photos held a quarter more than the
        // pictures; two arenas keep it to the pictures. libvips's
        // allocations are few and large, so they do not queue for them.
        mallopt(M_ARENA_MAX, 2);
#endif
        if (VIPS_INIT("quorvane") != 0) {
            throw ImagingError(take_vips_error("cannot start the imaging library"));
        }
        // libvips warns on stderr about every odd tag and damaged tile; the
        // failures that matter come back as errors, and the console is kept
        // for the program's own lines.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                          nullptr);
        vips_cache_set_max(CACHE_OPERATIONS);
        vips_cache_set_max_mem(CACHE_BYTES);
        // Loaders libvips itself does not trust with hostile files (ImageMagick,
        // PDF, SVG, FITS, raw formats ...) never see a user's file. JPEG 2000
        // (OpenJPEG) and JPEG XL (libjxl) are photo formats users bring, but
        // untrusted too: they run only in the decode helper (see
        // allow_helper_loaders), so even a call that names them directly
        // fails in this process rather than running them.
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoadMagick", TRUE);
        vips_operation_block_set("VipsForeignSaveMagick", TRUE);
        // Qt's limit is in megabytes of decoded 32-bit pixels.
        QImageReader::setAllocationLimit(int(MAX_IMAGE_PIXELS * 4 / (1024 * 1024)) + 1);
    });
}

namespace {

const char* const HELPER_LOADERS[] = {"VipsForeignLoadJp2k", "VipsForeignLoadJxl"};

}  // namespace

bool is_helper_loader(const char* loader_name) {
    const GType type = loader_name ? g_type_from_name(loader_name) : 0;
    if (!type) return false;
    for (const char* base : HELPER_LOADERS) {
        const GType base_type = g_type_from_name(base);
        if (base_type && g_type_is_a(type, base_type)) return true;
    }
    return false;
}

void allow_helper_loaders() {
    ensure_vips_started();
    for (const char* base : HELPER_LOADERS) vips_operation_block_set(base, FALSE);
}

void forget_cached_loads() {
    // Shrinking the cache to nothing empties it (vips_cache_drop_all() would
    // tear it down for good); then it gets its old size back.
    const int operations = vips_cache_get_max();
    vips_cache_set_max(0);
    vips_cache_set_max(operations);
}

QString take_vips_error(const QString& fallback) {
    const QString raw = QString::fromUtf8(vips_error_buffer());
    vips_error_clear();
    const QString clean = clean_vips_message(raw);
    return clean.isEmpty() ? fallback : clean;
}

QString clean_vips_message(const QString& raw) {
    // libvips prefixes each line with the domain that raised it, such as
    // "VipsJpeg: " or "vips2png: " or "pngload: ".
    static const QRegularExpression prefix(QStringLiteral("^\\s*(?:[A-Za-z0-9_]*(?:vips|Vips|load|save)[A-Za-z0-9_]*:\\s*)+"));
    QStringList parts;
    for (QString line : raw.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line.remove(prefix);
        line = line.trimmed();
        if (!line.isEmpty() && !parts.contains(line)) parts << line;
    }
    // A damaged TIFF can make libtiff complain about every tag, filling
    // libvips's whole 10 KB buffer; an error box shows the first few.
    if (parts.size() > MAX_MESSAGE_PARTS) {
        const qsizetype more = parts.size() - MAX_MESSAGE_PARTS;
        parts = parts.mid(0, MAX_MESSAGE_PARTS);
        parts << QStringLiteral("and %1 more").arg(more);
    }
    return parts.join(QStringLiteral("; "));
}
