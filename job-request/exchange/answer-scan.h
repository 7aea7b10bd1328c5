// A light look at an IPP answer's bytes before the library's reader gets them: what the reader
// would accept but must not be given.
#pragma once

#include <cstddef>
#include <cstdint>

// Collections nest at most this deep in an answer we read. The library's reader recurses once per
// level and overflows the stack at several thousand; real answers nest two or three deep.
constexpr int MAX_COLLECTION_DEPTH = 64;
// An answer read whole is held whole: at most this many bytes of it. A job's attributes are a
// few kilobytes; the streaming listing is not held and has no such cap.
constexpr size_t MAX_WHOLE_ANSWER_BYTES = 16 * 1024 * 1024;

enum class ScanVerdict {
    fine,
    unknown_version,  // the major version is not 1 or 2
    other_request,    // the request-id is not the request's
    too_deep,         // collections nest deeper than MAX_COLLECTION_DEPTH
    too_large,        // more than the cap of bytes
};

// Follows the answer's tags and lengths as the library's reader walks them, counting the nesting
// of collections, over bytes fed in the order the reader takes them. It stops looking at the end
// of the attributes (the document data, if any, is not IPP). Once a verdict is not fine, it
// stays.
class AnswerScan {
  public:
    // cap: the most bytes the answer may have, 0 for no cap.
    AnswerScan(int request_id, size_t cap) : request_id_(request_id), cap_(cap) {}

    ScanVerdict feed(const uint8_t* bytes, size_t count);
    // A new cap (0: none) for the bytes from here on; what came before counts.
    void set_cap(size_t cap) { cap_ = cap; }
    ScanVerdict verdict() const { return verdict_; }
    // The major and minor version of the answer, once its header has been fed.
    int major_version() const { return header_[0]; }
    int minor_version() const { return header_[1]; }

  private:
    enum class Step { header, tag, extension, name_length, name, value_length, value, data };
    void take(uint8_t byte);

    int request_id_;
    size_t cap_;
    size_t total_ = 0;
    ScanVerdict verdict_ = ScanVerdict::fine;
    Step step_ = Step::header;
    uint8_t header_[8] = {};
    size_t got_ = 0;      // bytes of the current field so far
    uint32_t field_ = 0;  // the current number being read, big-endian
    size_t left_ = 0;     // bytes of the name or value still to skip
    uint32_t tag_ = 0;    // the value tag of the attribute being read
    int depth_ = 0;
};
