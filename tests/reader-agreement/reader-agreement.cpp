/*
 * Checks that the answer scan and the installed library's IPP reader agree on one buffer of bytes.
 * The request-id comes from bytes 4 to 7, and the scan is fed the whole buffer first. Only bytes
 * the scan lets through reach ippReadIO, which reads them through a callback over memory. The
 * callback's offset then shows how many bytes the reader consumed, and collection_depth walks what
 * the reader built, so that both can be set against the scan's own counts.
 */
#include "reader-agreement.h"

#include <cups/cups.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "answer-scan.h"
#include "ipp-holders.h"

namespace {

// A read cursor over a fixed buffer: offset only grows and never passes size.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Hands out at most the bytes left, so once offset reaches size each call returns 0, which ends
// the reader's input there.
ssize_t read_from_memory(void* context, ipp_uchar_t* buffer, size_t wanted) {
    auto* source = static_cast<MemorySource*>(context);
    size_t count = std::min(wanted, source->size - source->offset);
    std::memcpy(buffer, source->data + source->offset, count);
    source->offset += count;
    return static_cast<ssize_t>(count);
}

}  // namespace

std::string scan_reader_disagreement(const uint8_t* data, size_t size) {
    // Fewer than 8 bytes hold no request-id, so there is nothing to compare.
    if (size < 8) {
        return "";
    }
    // Big-endian, as in the IPP header: bytes 00 00 01 02 give 258.
    int request_id = static_cast<int>((unsigned{data[4]} << 24) | (unsigned{data[5]} << 16) |
                                      (unsigned{data[6]} << 8) | data[7]);
    AnswerScan scan(request_id, 0);
    // A refusal by the scan counts as agreement, and the reader is never given those bytes.
    if (scan.feed(data, size) != ScanVerdict::fine) {
        return "";
    }
    MemorySource source{data, size, 0};
    IppHolder answer(ippNew());
    // IPP_STATE_DATA from ippReadIO means the reader reached the end-of-attributes tag.
    ipp_state_t state = ippReadIO(&source, read_from_memory, 1, nullptr, answer.get());
    if (!scan.ended()) {
        if (state == IPP_STATE_DATA) {
            return "the reader read a whole message of " + std::to_string(source.offset) +
                   " bytes where the scan sees no end";
        }
        return "";
    }
    if (state != IPP_STATE_DATA) {
        return "the reader refused what the scan let through (" +
               std::string(cupsLastErrorString()) + ")";
    }
    // Any bytes past the scan's end of message must be left unread by the reader.
    if (source.offset != scan.message_bytes()) {
        return "the reader read " + std::to_string(source.offset) + " bytes, the scan " +
               std::to_string(scan.message_bytes());
    }
    int depth = collection_depth(answer.get());
    if (depth != scan.deepest()) {
        return "the reader nests " + std::to_string(depth) + " deep, the scan " +
               std::to_string(scan.deepest());
    }
    return "";
}

// Each collection value adds one level below its attribute. A top attribute holding a collection
// whose member holds another collection gives 2.
int collection_depth(ipp_t* message) {
    int deepest = 0;
    for (ipp_attribute_t* attribute = ippFirstAttribute(message); attribute != nullptr;
         attribute = ippNextAttribute(message)) {
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            if (ipp_t* member = ippGetCollection(attribute, i)) {
                // The cursor is the message's own: a walk of a member leaves ours alone.
                deepest = std::max(deepest, 1 + collection_depth(member));
            }
        }
    }
    return deepest;
}
