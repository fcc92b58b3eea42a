#pragma once

// Private to imaging/: turns libvips failures into ImagingError.

#include "imaging/ImagingError.h"

#include <QString>
#include <utility>
#include <vips/vips8>

// What a failure says when libvips gave no text at all.
inline const QString VIPS_NO_REASON = QStringLiteral("the imaging library stopped without giving a reason");

// The text of libvips's error buffer without its internal prefixes
// ("VipsForeignLoad: ", "pngload: " ...), one sentence per line joined by
// "; ". Clears the buffer, so the next failure starts clean.
QString take_vips_error(const QString& fallback = VIPS_NO_REASON);

// The same cleaning for a message libvips already handed over; empty when
// nothing is left. At most three sentences are kept, then "and N more".
QString clean_vips_message(const QString& raw);

// Runs `work`, translating vips::VError into ImagingError with a cleaned
// message.
template <typename Work>
auto vips_call(Work&& work) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const vips::VError& error) {
        // The C++ binding copies the buffer into the exception; clear it too.
        vips_error_clear();
        const QString message = clean_vips_message(QString::fromUtf8(error.what()));
        throw ImagingError(message.isEmpty() ? VIPS_NO_REASON : message);
    }
}
