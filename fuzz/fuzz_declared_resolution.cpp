// libFuzzer target: the resolution a PNG file's pHYs chunk declares.

#include "ParserFuzz.h"
#include "imaging/formats/PngDeclaredResolution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::optional<Resolution> dpi = png_declared_resolution(input.device());
    if (dpi && (!(dpi->x > 0) || !(dpi->y > 0))) __builtin_trap();
    return 0;
}
