// The console's fetch of one job's attributes into the map, over any Get-Job-Attributes
// answer.
#include <cstdlib>

#include "answer-input.h"
#include "job-attribute-map.h"
#include "job-operations.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IppHolder answer = decode_answer(data, size);
    if (!answer) {
        return 0;
    }
    JobAttributeMap map;
    store_job_attributes(answer.get(), map);
    // The map only ever holds texts that are not empty.
    for (const auto& [name, text] : map) {
        if (text.empty()) {
            std::abort();
        }
    }
    return 0;
}
