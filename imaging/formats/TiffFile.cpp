/*
 * Opens a libtiff file with handlers set for that one open rather than globally: every error
 * libtiff reports goes to collect(), which keeps only the first in the caller's TiffMessages, and
 * every warning goes to ignore(), which drops it.
 */
#include "imaging/formats/TiffFile.h"

#include <QFile>
#include <cstdarg>
#include <cstdio>

namespace {

int collect(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
    auto* messages = static_cast<TiffMessages*>(user_data);
    // Only the earliest error is kept, since it names the cause; later errors are dropped.
    if (!messages->first.isEmpty()) return 1;
    char text[512];
    // Longer messages are cut to 511 bytes; vsnprintf still ends the buffer with a NUL.
    std::vsnprintf(text, sizeof text, format, arguments);
    messages->first = module ? QStringLiteral("%1: %2").arg(QString::fromUtf8(module), QString::fromUtf8(text))
                             : QString::fromUtf8(text);
    return 1;
}

int ignore(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffHandle open_tiff_file(const QString& path, const char* mode, TiffMessages& messages) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collect, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignore, nullptr);
    TiffHandle tiff(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options));
    // The options are only read during TIFFOpenExt, so they are freed as soon as it returns.
    TIFFOpenOptionsFree(options);
    return tiff;
}
