// libFuzzer target: any bytes as the EXIF block a decoded image carries,
// read for the information dialog's rows of how the photo was taken.
// Nothing is refused here; what cannot be read is left out. Crashes and
// sanitizer reports are what the fuzzer looks for.

#include "imaging/formats/ExifReader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exif_shot_metadata(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
