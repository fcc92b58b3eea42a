#pragma once

// libtiff's files opened with its complaints about that one file kept
// rather than printed, so that a failure can say what libtiff said.

#include <QString>
#include <memory>
#include <tiffio.h>

// The first complaint libtiff made about the file.
struct TiffMessages {
    QString first;
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens `path` in libtiff's `mode` ("r", "w") with its errors collected in
// `messages`, which must outlive the handle, and its warnings dropped. An
// empty handle when libtiff cannot open it.
TiffHandle open_tiff_file(const QString& path, const char* mode, TiffMessages& messages);
