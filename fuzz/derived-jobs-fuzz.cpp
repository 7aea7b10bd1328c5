// The search for derived jobs over any Get-Jobs answer. The answer's request id stands for the
// marked job's id, so that the fuzzer steers both.
#include <cstdlib>
#include <vector>

#include "answer-input.h"
#include "derived-jobs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IppHolder answer = decode_answer(data, size);
    if (!answer) {
        return 0;
    }
    int job_id = ippGetRequestId(answer.get());
    std::vector<int> derived_ids;
    add_derived_jobs(answer.get(), job_id, derived_ids);
    // A second poll over the same answer finds nothing new: every id is listed once.
    std::vector<int> first = derived_ids;
    add_derived_jobs(answer.get(), job_id, derived_ids);
    if (derived_ids != first) {
        std::abort();
    }
    for (int id : derived_ids) {
        if (id == 0 || job_id <= 0) {
            std::abort();
        }
    }
    return 0;
}
