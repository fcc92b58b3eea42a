// libFuzzer target: the BMP header reader, its check and the pixel-end
// arithmetic on whatever the fields hold.

#include "ParserFuzz.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/BmpHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::optional<BmpHeader> header = read_bmp_header(input.device());
    if (!header) return 0;
    if (header->is_uncompressed()) (void)header->end_of_pixels();
    try {
        check_bmp_header(*header);
    } catch (const ImagingError&) {
    }
    return 0;
}
