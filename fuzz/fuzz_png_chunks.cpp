// libFuzzer target: the PNG chunk walk and the check that refuses chunks
// claiming more than the file holds.

#include "ParserFuzz.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/PngChunkCheck.h"
#include "imaging/formats/PngChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    qint64 last_end = 0;
    walk_png_chunks(input.device(), [&](const PngChunk& chunk) {
        // Every header the walk hands out was read whole, in order.
        if (chunk.position < last_end || chunk.position + PNG_CHUNK_HEADER > qint64(size)) __builtin_trap();
        last_end = chunk.position + PNG_CHUNK_HEADER;
        return true;
    });
    try {
        check_png_chunks(input.device());
    } catch (const ImagingError&) {
    }
    return 0;
}
