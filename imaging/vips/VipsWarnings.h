#pragma once

// Private to imaging/: libvips's warnings as the reason for a failure.

#include "imaging/vips/VipsCall.h"

#include <QString>
#include <QStringList>
#include <utility>

// libvips often fails a load with an empty or generic error and gives the
// real cause only as a warning (libpng's "Invalid bit depth in IHDR", "IDAT:
// CRC error"), which the program otherwise mutes. While a capture lives,
// the warnings of libvips's log domain are collected instead; when it ends
// the muting handler is back.
class VipsWarningCapture {
public:
    VipsWarningCapture();
    ~VipsWarningCapture();
    VipsWarningCapture(const VipsWarningCapture&) = delete;
    VipsWarningCapture& operator=(const VipsWarningCapture&) = delete;

    // The warnings so far, cleaned of libvips's prefixes, in order, once each.
    QStringList warnings() const;

    // What to tell the user about a failure whose own text is `error`: the
    // error itself when it names a cause, otherwise the warnings that do
    // (at most three), otherwise `fallback`.
    QString explain(const QString& error, const QString& fallback) const;

private:
    unsigned handler_id_ = 0;
    QStringList* outer_ = nullptr;
    QStringList warnings_;
};

// True for failure texts that say nothing about the cause.
bool is_generic_vips_message(const QString& message);

// vips_call() with the warnings captured: a failure that says nothing is
// explained by them, or by `fallback`.
template <typename Work>
auto vips_call_explained(Work&& work, const QString& fallback) -> decltype(work()) {
    const VipsWarningCapture capture;
    try {
        return vips_call(std::forward<Work>(work));
    } catch (const ImagingError& error) {
        throw ImagingError(capture.explain(error.message(), fallback));
    }
}
