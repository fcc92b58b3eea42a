// libFuzzer target: the ICO directory as read for the size each PNG entry
// states.

#include "ParserFuzz.h"
#include "imaging/formats/StoredPictureSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // The first entries and one far past any directory the input can hold.
    for (int index : {0, 1, 2, 65535}) {
        const std::optional<QSize> stored = ico_entry_png_size(input.device(), index);
        if (stored && (stored->width() <= 0 || stored->height() <= 0)) __builtin_trap();
    }
    return 0;
}
