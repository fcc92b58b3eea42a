// libFuzzer target: the compression scheme readers of TIFF, BMP and WebP.

#include "ParserFuzz.h"
#include "imaging/formats/CompressionScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    (void)tiff_compression(input.device());
    (void)bmp_compression(input.device());
    (void)webp_compression(input.device());
    return 0;
}
