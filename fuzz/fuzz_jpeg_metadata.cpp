// libFuzzer target: the JPEG header walk behind lossless saves. Every input
// has its orientation, pixel dimensions, resolution, thumbnail and JFIF
// density rewritten in place, as a lossless save does to the file TurboJPEG
// wrote. Sanitizer reports show any read or write outside a segment.

#include "imaging/formats/JpegMetadataPatch.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray jpeg(reinterpret_cast<const char*>(data), qsizetype(size));
    patch_jpeg_metadata(jpeg, JpegMetadataUpdate{QSize(70000, 48), Resolution{300, 72.5}, true});
    return 0;
}
