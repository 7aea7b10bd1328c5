#include "answer-input.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// The read callback of ippReadIO: as many of the wanted bytes as are left; 0 at the end, which
// the reader takes as a connection that closed.
ssize_t read_from_memory(void* context, ipp_uchar_t* buffer, size_t wanted) {
    auto* reader = static_cast<MemoryReader*>(context);
    size_t count = std::min(wanted, reader->size - reader->offset);
    if (count > 0) {
        std::memcpy(buffer, reader->data + reader->offset, count);
        reader->offset += count;
    }
    return static_cast<ssize_t>(count);
}

}  // namespace

IppHolder decode_answer(const uint8_t* data, size_t size) {
    MemoryReader reader{data, size, 0};
    IppHolder answer(ippNew());
    if (!answer) {
        return nullptr;
    }
    // Blocking: the reader asks until a field is complete, as it does on a connection.
    if (ippReadIO(&reader, read_from_memory, 1, nullptr, answer.get()) != IPP_STATE_DATA) {
        return nullptr;
    }
    return answer;
}

void sink_standard_output() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("/dev/null");
    }
}
