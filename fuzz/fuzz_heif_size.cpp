// libFuzzer target: the image size a HEIF or AVIF file's properties declare.

#include "ParserFuzz.h"
#include "imaging/formats/HeifSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    (void)heif_declared_size(input.device());
    return 0;
}
