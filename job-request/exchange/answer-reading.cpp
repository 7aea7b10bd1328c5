#include "answer-reading.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "attribute-handover.h"

namespace {

// The answer is read in pieces of this size; the library's own reader asks the socket for a
// few bytes at a time.
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;
// The scan looks at each piece as it comes, up to a piece ahead of the reader, and the caps are
// set once the reader has had the header (8 bytes): while the header and a piece stay under
// either cap, the scan cannot meet a cap before it is set, so every verdict falls where it would
// if the scan followed the reader read by read.
constexpr size_t IPP_HEADER_BYTES = 8;
static_assert(IPP_HEADER_BYTES + READ_BUFFER_SIZE < MAX_STREAMED_ATTRIBUTE_BYTES &&
              IPP_HEADER_BYTES + READ_BUFFER_SIZE < MAX_WHOLE_ANSWER_BYTES);

// A tag, a length and a number are copied without a call.
inline void copy_bytes(ipp_uchar_t* to, const char* from, size_t length) {
    switch (length) {
        case 1:
            std::memcpy(to, from, 1);
            return;
        case 2:
            std::memcpy(to, from, 2);
            return;
        case 4:
            std::memcpy(to, from, 4);
            return;
        default:
            std::memcpy(to, from, length);
            return;
    }
}

// The IPP reader's source: the body's bytes as they come, each piece looked at by the scan before
// the reader gets any of it, and every wait for them bounded.
class AnswerSource {
  public:
    AnswerSource(Exchange& exchange, AnswerScan& scan) : exchange_(exchange), scan_(scan) {}

    // ippReadIO's callback: exactly the bytes asked for, fewer only when the answer ends; -1
    // when they reach into the part of the answer that the scan refused.
    static ssize_t read(void* context, ipp_uchar_t* buffer, size_t length) {
        auto* source = static_cast<AnswerSource*>(context);
        // The reader asks for a tag, a length, a name or a value at a time: a few bytes, nearly
        // always already in the buffer.
        if (length <= source->end_ - source->next_ &&
            !source->scan_.refuses(source->handed_ + length)) {
            copy_bytes(buffer, source->buffer_.data() + source->next_, length);
            source->next_ += length;
            source->handed_ += length;
            return static_cast<ssize_t>(length);
        }
        return source->read_across(buffer, length);
    }

    bool stream_ended() const { return stream_ended_; }
    // The reader was refused bytes: the scan's verdict is why.
    bool refused() const { return refused_; }
    // After the IPP message: true when the body ends with it.
    bool finish_body();

  private:
    ssize_t read_across(ipp_uchar_t* buffer, size_t length);
    bool refill();

    Exchange& exchange_;
    AnswerScan& scan_;
    std::vector<char> buffer_ = std::vector<char>(READ_BUFFER_SIZE);
    size_t next_ = 0;  // first byte of the buffer not yet handed to the reader
    size_t end_ = 0;
    size_t handed_ = 0;          // bytes of the body handed to the reader
    bool stream_ended_ = false;  // the connection ended inside the body
    bool refused_ = false;
};

// Fills the buffer with what the server sends next, as much as there is up to its size; the
// deadline is looked at before each read, so a trickling body cannot stretch it.
bool AnswerSource::refill() {
    next_ = end_ = 0;
    http_t* http = exchange_.http();
    if (httpGetState(http) == HTTP_STATE_WAITING || !exchange_.connection.prepare_wait()) {
        return false;  // the body is over, or the time
    }
    ssize_t count = httpRead2(http, buffer_.data(), buffer_.size());
    if (count > 0) {
        end_ = static_cast<size_t>(count);
        // Once for the piece rather than once per read of the reader, which asks for a tag, a
        // length, a name or a value at a time.
        scan_.feed(reinterpret_cast<const uint8_t*>(buffer_.data()), end_);
        return true;
    }
    if (httpGetState(http) != HTTP_STATE_WAITING) {
        stream_ended_ = true;
    }
    return false;
}

// The bytes asked for run past the buffer, or into the part the scan refused.
ssize_t AnswerSource::read_across(ipp_uchar_t* buffer, size_t length) {
    size_t copied = 0;
    while (copied < length) {
        if (next_ == end_ && !refill()) {
            scan_.end_of_input();
            break;
        }
        size_t count = std::min(length - copied, end_ - next_);
        std::memcpy(buffer + copied, buffer_.data() + next_, count);
        next_ += count;
        copied += count;
    }
    if (scan_.refuses(handed_ + copied)) {
        refused_ = true;
        return -1;
    }
    handed_ += copied;
    return static_cast<ssize_t>(copied);
}

bool AnswerSource::finish_body() {
    if (next_ != end_) {
        return false;
    }
    http_t* http = exchange_.http();
    while (httpGetState(http) != HTTP_STATE_WAITING) {
        if (!exchange_.connection.prepare_wait() ||
            httpRead2(http, buffer_.data(), buffer_.size()) != 0) {
            return false;
        }
        if (httpGetState(http) != HTTP_STATE_WAITING) {
            return false;
        }
    }
    return true;
}

bool announces_close(http_t* http) {
    const char* connection = httpGetField(http, HTTP_FIELD_CONNECTION);
    return connection != nullptr && strcasecmp(connection, "close") == 0;
}

// The IPP message, whole or handed over; its state at the end.
ipp_state_t read_message(AnswerSource& source, AnswerScan& scan, ipp_t* answer,
                         const AnswerConsumer* consumer) {
    ipp_state_t state;
    if (consumer == nullptr) {
        do {
            state = ippReadIO(&source, AnswerSource::read, 1, nullptr, answer);
        } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
        return state;
    }
    // Not blocking, the reader comes back after the header and after each value. The status
    // decides after the header: an error's answer is small and judged whole, under the cap;
    // a successful one is handed over and never held.
    state = ippReadIO(&source, AnswerSource::read, 0, nullptr, answer);
    std::optional<AttributeHandover> handover;
    if (state != IPP_STATE_ERROR && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING) {
        handover.emplace(answer, *consumer);
        // Not held whole, the answer has no cap; the attribute being read is held whole.
        scan.set_cap(0);
        scan.set_attribute_cap(MAX_STREAMED_ATTRIBUTE_BYTES);
    }
    while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
        state = ippReadIO(&source, AnswerSource::read, 0, nullptr, answer);
        if (handover && state != IPP_STATE_ERROR) {
            handover->pass_whole(state == IPP_STATE_DATA);
        }
    }
    return state;
}

}  // namespace

ReadEnd read_answer(Exchange& exchange, ipp_t* answer, const AnswerConsumer* consumer,
                    AnswerScan& scan) {
    AnswerSource source(exchange, scan);
    ipp_state_t state = read_message(source, scan, answer, consumer);
    if (state != IPP_STATE_DATA || exchange.watchdog.fired()) {
        exchange.connection.set_must_reopen(true);
        if (source.refused()) {
            return ReadEnd::refused;
        }
        return source.stream_ended() ? ReadEnd::cut_short : ReadEnd::malformed;
    }
    if (!source.finish_body() || announces_close(exchange.http()) || exchange.watchdog.fired()) {
        exchange.connection.set_must_reopen(true);
    }
    return ReadEnd::whole;
}
