// vesker's name=value lines over any Get-Job-Attributes answer: every attribute, then only the
// names a script typically asks for.
#include <string>
#include <vector>

#include "answer-input.h"
#include "attribute-operations.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> kNames = {"job-id", "job-name", "job-state",
                                                    "mac-job-mac", ""};
    IppHolder answer = decode_answer(data, size);
    if (answer) {
        print_job_attributes(answer.get(), {});
        print_job_attributes(answer.get(), kNames);
    }
    return 0;
}
