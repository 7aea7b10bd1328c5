// Any bytes a server may send back, HTTP head and all, through the real request layer on a
// loopback connection: status lines, headers, chunked and cut bodies, 401 (with the library's
// authentication and our three tries), 426, 3xx, then the IPP answer under the scan. The first
// byte picks the request read whole or handed to a consumer, the rest is what the server sends.
#include <cstdlib>

#include "answer-input.h"
#include "job-operations.h"
#include "request-exchange.h"
#include "server-peer-input.h"
#include "vocabulary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    bool streamed = (data[0] & 1) != 0;
    serve_bytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    ConnectionHolder connection = connect_to_peer();
    // A request-id the seeds can carry.
    IppHolder request = new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false);
    ippSetRequestId(request.get(), 1);
    size_t seen = 0;
    RequestResult result =
        streamed ? send_and_judge(connection.get(), std::move(request), RESOURCE_ROOT,
                                  [&seen](ipp_attribute_t*) { ++seen; })
                 : send_and_judge(connection.get(), std::move(request), RESOURCE_ROOT);
    // Every outcome but success says why, and only success carries an answer.
    if ((result.outcome == RequestOutcome::success) != (result.answer != nullptr) ||
        (result.outcome != RequestOutcome::success && result.error.empty())) {
        std::abort();
    }
    return 0;
}
