// The held-job table over any Get-Jobs answer a server may send.
#include "answer-input.h"
#include "held-job-listing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IppHolder answer = decode_answer(data, size);
    if (answer) {
        print_held_jobs(answer.get());
    }
    return 0;
}
