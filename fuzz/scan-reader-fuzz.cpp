// The answer scan against the installed library's reader over any bytes: what the scan lets
// through, the reader walks alike (the same bytes, the same nesting), and the scan's verdict
// does not depend on how the bytes are cut into reads. A library update that reads the format
// another way fails here rather than in an operator's console.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "answer-scan.h"
#include "reader-agreement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string disagreement = scan_reader_disagreement(data, size);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "scan and reader disagree: %s\n", disagreement.c_str());
        std::abort();
    }
    if (size < 9) {
        return 0;
    }
    int request_id = static_cast<int>((unsigned{data[4]} << 24) | (unsigned{data[5]} << 16) |
                                      (unsigned{data[6]} << 8) | data[7]);
    AnswerScan whole(request_id, 0);
    whole.feed(data, size);
    // The same bytes in reads of 1 to 8 bytes.
    AnswerScan pieces(request_id, 0);
    size_t step = 1 + data[8] % 8;
    for (size_t at = 0; at < size; at += step) {
        pieces.feed(data + at, std::min(step, size - at));
    }
    if (pieces.verdict() != whole.verdict() || pieces.ended() != whole.ended() ||
        pieces.message_bytes() != whole.message_bytes() || pieces.deepest() != whole.deepest()) {
        std::fprintf(stderr, "the scan's verdict depends on how the bytes are cut\n");
        std::abort();
    }
    return 0;
}
