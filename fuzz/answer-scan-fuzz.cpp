// The scan that stands before the library's reader, over any bytes: its verdict does not depend
// on how the bytes are cut into reads, and an answer it lets through never nests deeper than the
// limit when the library reads it.
#include <cstdlib>
#include <vector>

#include "answer-input.h"
#include "answer-scan.h"

namespace {

int depth_of(ipp_t* message) {
    int deepest = 0;
    for (ipp_attribute_t* attribute = ippFirstAttribute(message); attribute != nullptr;
         attribute = ippNextAttribute(message)) {
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            if (ipp_t* member = ippGetCollection(attribute, i)) {
                // The cursor is the message's own: a walk of a member leaves ours alone.
                int depth = 1 + depth_of(member);
                deepest = depth > deepest ? depth : deepest;
            }
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) {
        return 0;
    }
    // The request-id is the one in the input, so that the scan looks past the header.
    int request_id = static_cast<int>((unsigned{data[4]} << 24) | (unsigned{data[5]} << 16) |
                                      (unsigned{data[6]} << 8) | data[7]);
    AnswerScan whole(request_id, 0);
    ScanVerdict verdict = whole.feed(data, size);
    // The same bytes in reads of 1 to 8 bytes, as the reader asks for them.
    AnswerScan pieces(request_id, 0);
    size_t step = 1 + data[8] % 8;
    for (size_t at = 0; at < size; at += step) {
        pieces.feed(data + at, std::min(step, size - at));
    }
    if (pieces.verdict() != verdict) {
        std::abort();
    }
    if (verdict != ScanVerdict::fine) {
        return 0;
    }
    IppHolder answer = decode_answer(data, size);
    if (answer && depth_of(answer.get()) > MAX_COLLECTION_DEPTH) {
        std::abort();
    }
    return 0;
}
