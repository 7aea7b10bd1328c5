// The scan that stands before the library's reader, over any bytes: its verdict and the part it
// refuses do not depend on how the bytes are cut into reads, caps or none, and an answer it lets
// through never nests deeper than the limit when the library reads it.
#include <cstdlib>
#include <vector>

#include "answer-input.h"
#include "answer-scan.h"
#include "reader-agreement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) {
        return 0;
    }
    // The request-id is the one in the input, so that the scan looks past the header.
    int request_id = static_cast<int>((unsigned{data[4]} << 24) | (unsigned{data[5]} << 16) |
                                      (unsigned{data[6]} << 8) | data[7]);
    // The same bytes in reads of 1 to 8 bytes, as the reader asks for them, against the bytes
    // fed at once: the same verdict, refusing the same part (the first byte the reader must not
    // be given). Without caps, and with caps somewhere in the message, so that they are met too.
    size_t step = 1 + data[8] % 8;
    auto verdict_in_pieces = [&](size_t cap, size_t attribute_cap) {
        AnswerScan whole(request_id, cap);
        whole.set_attribute_cap(attribute_cap);
        whole.feed(data, size);
        AnswerScan pieces(request_id, cap);
        pieces.set_attribute_cap(attribute_cap);
        for (size_t at = 0; at < size; at += step) {
            pieces.feed(data + at, std::min(step, size - at));
        }
        if (pieces.verdict() != whole.verdict()) {
            std::abort();
        }
        for (size_t bytes = 0; bytes <= size; ++bytes) {
            if (pieces.refuses(bytes) != whole.refuses(bytes)) {
                std::abort();
            }
        }
        return whole.verdict();
    };
    verdict_in_pieces(size / 2, 0);
    verdict_in_pieces(0, size / 4);
    verdict_in_pieces(size * 3 / 4, size / 8);
    ScanVerdict verdict = verdict_in_pieces(0, 0);
    if (verdict != ScanVerdict::fine) {
        return 0;
    }
    IppHolder answer = decode_answer(data, size);
    if (answer && collection_depth(answer.get()) > MAX_COLLECTION_DEPTH) {
        std::abort();
    }
    return 0;
}
