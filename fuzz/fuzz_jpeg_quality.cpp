// libFuzzer target: the JPEG quality estimate from the quantisation tables.

#include "ParserFuzz.h"
#include "imaging/formats/JpegQuality.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::optional<int> quality = estimate_jpeg_quality(input.device());
    if (quality && (*quality < 1 || *quality > 100)) __builtin_trap();
    return 0;
}
