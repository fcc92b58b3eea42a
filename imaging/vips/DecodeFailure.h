#pragma once

// Private to imaging/: what a failed decode tells the user. The libraries'
// own texts name internals ("bad seek to 294", "required field 262
// missing", "samples out of range") and sometimes the file's full path; the
// user is told in words what is wrong with the file, with the library's
// first sentence, cleaned of the path, in parentheses.

#include "imaging/ImagingError.h"
#include "imaging/vips/VipsWarnings.h"

#include <QString>
#include <utility>
#include <vips/vips8>

// `detail` is the library's message about the file at `path` (may be
// empty). The result starts with the cause in plain words: "the file ends
// before the picture does", "unsupported sample format" or "the file is
// damaged or incomplete".
// Valid files of a kind the libraries do not decode (JPEG 2000 placed away
// from its grid's origin, TIFF samples of 2, 4, 6, 10 or 12 bits) are no
// damage, and are told as unsupported_kind_message(); a detail that only
// names a library function is left out.
QString plain_decode_failure(const QString& detail, const QString& path);

// "{format} files of this kind are not supported ({kind})".
QString unsupported_kind_message(const QString& format, const QString& kind);

// `message` with `detail` in parentheses when it is a bare cause of
// plain_decode_failure() ("the file is damaged or incomplete" with nothing
// after it); otherwise `message` as it is.
QString with_missing_detail(const QString& message, const QString& detail);

// Runs a libvips decode of the file at `path`: a libvips failure becomes an
// ImagingError in plain words, explained by libvips's warnings when its own
// text says nothing. ImagingErrors that `work` throws itself (a size
// refused before decoding) pass unchanged.
template <typename Work>
auto vips_decode_call(Work&& work, const QString& path) -> decltype(work()) {
    const VipsWarningCapture capture;
    try {
        return std::forward<Work>(work)();
    } catch (const vips::VError& error) {
        vips_error_clear();
        const QString detail = capture.explain(clean_vips_message(QString::fromUtf8(error.what())), QString());
        throw ImagingError(plain_decode_failure(detail, path));
    }
}
