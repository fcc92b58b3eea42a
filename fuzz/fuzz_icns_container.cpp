// libFuzzer target: the ICNS container walk and its element-length check.

#include "ParserFuzz.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/IcnsContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Each type is looked up twice, as its first and second occurrence, so the case of a missing
    // second copy is exercised too.
    for (const char* type : {"ic08", "TOC ", "icp4"}) {
        for (int occurrence = 0; occurrence < 2; ++occurrence) {
            const std::optional<IcnsElement> element = find_icns_element(input.device(), type, occurrence);
            // A found element must lie wholly inside the input; any offset or length outside it
            // traps, so the fuzzer records a crash.
            if (element && (element->data_offset < 0 || element->data_length < 0 ||
                            element->data_offset + element->data_length > qint64(size))) {
                __builtin_trap();
            }
        }
    }
    try {
        check_icns_elements(input.device());
    } catch (const ImagingError&) {
    }
    return 0;
}
