// libFuzzer target: how an icon entry's data is recognised before any
// decoder sees it: the JPEG 2000 signature, and the size a PNG or JPEG 2000
// header states.

#include "ParserFuzz.h"
#include "imaging/formats/Jpeg2000Entry.h"
#include "imaging/formats/StoredPictureSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    (void)is_jpeg2000(input.bytes());
    const std::optional<QSize> stored = stored_picture_size(input.bytes());
    if (stored && (stored->width() <= 0 || stored->height() <= 0)) __builtin_trap();
    return 0;
}
