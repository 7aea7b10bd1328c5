// Encoding and decoding IPP messages through the library, in memory.
#include "server-wire.h"

#include <algorithm>
#include <cstring>

#include "server-jobs.h"

namespace {

// Points at bytes it does not own; the string must outlive the read.
struct ReadPosition {
    const std::string* bytes;
    size_t offset;
};

ssize_t read_bytes(void* context, ipp_uchar_t* buffer, size_t length) {
    auto* position = static_cast<ReadPosition*>(context);
    // Clipped to what is left. At the end it returns 0, which the library takes as the end of the
    // data.
    size_t count = std::min(length, position->bytes->size() - position->offset);
    std::memcpy(buffer, position->bytes->data() + position->offset, count);
    position->offset += count;
    return static_cast<ssize_t>(count);
}

ssize_t write_bytes(void* context, ipp_uchar_t* buffer, size_t length) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(buffer), length);
    return static_cast<ssize_t>(length);
}

}  // namespace

std::string encode_message(ipp_t* message) {
    std::string bytes;
    // Resetting the state makes a message that was already written encode again from its start.
    ippSetState(message, IPP_STATE_IDLE);
    ipp_state_t state;
    do {
        state = ippWriteIO(&bytes, write_bytes, 1, nullptr, message);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    // Any error gives an empty string, never a partial encoding.
    return state == IPP_STATE_DATA ? bytes : std::string();
}

std::shared_ptr<ipp_t> decode_message(const std::string& bytes) {
    std::shared_ptr<ipp_t> message = new_attribute_message();
    ReadPosition position{&bytes, 0};
    ipp_state_t state;
    do {
        state = ippReadIO(&position, read_bytes, 1, nullptr, message.get());
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    // Bytes left over after the end tag also refuse the whole input.
    if (state != IPP_STATE_DATA || position.offset != bytes.size()) {
        return nullptr;
    }
    return message;
}
