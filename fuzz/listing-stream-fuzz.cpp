// The held-job listing as it runs: any Get-Jobs answer a server may send, in an HTTP body whose
// chunks cut it anywhere, read by our source through the scan and handed over attribute by
// attribute to the table while the library is still reading. The first two input bytes pick the
// chunk size; the request-id of the answer is made the request's, so that the answer is read.
#include <cstdio>
#include <string>

#include "answer-input.h"
#include "console-state.h"
#include "held-job-listing.h"
#include "server-peer-input.h"

namespace {

// The answer as a chunked HTTP body with chunks of the size given.
std::string chunked_answer(const std::string& ipp, size_t chunk) {
    std::string http =
        "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < ipp.size(); at += chunk) {
        size_t count = std::min(chunk, ipp.size() - at);
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", count);
        http += size_line;
        http.append(ipp, at, count);
        http += "\r\n";
    }
    return http + "0\r\n\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    size_t chunk = 1 + ((size_t{data[0]} << 8) | data[1]);
    std::string ipp(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The listing's request is numbered by the library, one more than the last one.
    int id = last_request_id() + 1;
    if (ipp.size() >= 8) {
        for (int i = 0; i < 4; ++i) {
            ipp[4 + i] = static_cast<char>((id >> (24 - 8 * i)) & 0xff);
        }
    }
    serve_bytes(chunked_answer(ipp, chunk));
    ConnectionHolder connection = connect_to_peer();
    ConsoleContext console{connection.get()};
    list_held_jobs(console);
    return 0;
}
